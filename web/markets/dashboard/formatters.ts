// Money, percent, time and date texts of the dashboard cards.

import { currencyText, signedCurrencyText, signedDollarsText } from '../../frame';
import { figure } from './dashboardData';

export function formatMoney(value: unknown, currency = 'USD'): string {
  const n = figure(value);
  return n === null ? '--' : currencyText(n, currency);
}

export function formatSignedMoney(value: unknown, currency = 'USD'): string {
  const n = figure(value);
  return n === null ? '--' : signedCurrencyText(n, currency);
}

export function formatSignedPercent(value: unknown): string {
  const n = figure(value);
  if (n === null) return '';
  return `${n > 0 ? '+' : ''}${n.toFixed(2)}%`;
}

export function formatSignedDollars(value: number): string {
  return signedDollarsText(value);
}

export function formatRelativeTime(time: unknown, now: number = Date.now()): string {
  if (time === null || time === undefined || time === '') return '';
  const ms = Date.parse(String(time));
  if (!Number.isFinite(ms)) return '';
  const d = now - ms;
  const minutes = Math.floor(d / 60_000);
  const hours = Math.floor(d / 3_600_000);
  const days = Math.floor(d / 86_400_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  if (hours < 24) return `${hours} hr${hours > 1 ? 's' : ''} ago`;
  if (days < 7) return `${days} day${days > 1 ? 's' : ''} ago`;
  return new Date(ms).toLocaleDateString();
}

export function formatMacroDate(date: unknown): string {
  if (typeof date !== 'string' || date === '') return '';
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const local = match ? new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3])) : null;
  if (!local || Number.isNaN(local.getTime())) return date;
  return local.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

export function formatMacroUpdatedAt(time: unknown): string {
  if (typeof time !== 'string' || time === '') return '';
  const ms = Date.parse(time);
  if (!Number.isFinite(ms)) return '';
  return new Date(ms).toLocaleString(undefined, {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}
