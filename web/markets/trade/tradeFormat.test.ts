import { describe, expect, it } from 'vitest';
import {
  formatFractionPercent,
  formatOrderSize,
  formatPlPercent,
  formatQuantity,
  formatShortDateTime,
  formatSignedUsd,
  formatUsd,
  hasBrokerCredentials,
  historyPlTone,
  isReplaceableOrderStatus,
  orderSideTone,
  orderStatusLabel,
  orderStatusTone,
  orderTypeLabel,
  profitLossClass,
  sideTone,
  sumUnrealizedPl,
  toFiniteNumber,
  toPercentPoints,
  totalPlTone,
  TradeTableStyles,
  unrealizedPlPercentTone,
  unrealizedPlTone,
} from './tradeFormat';

type Row = [string, unknown, unknown];

const formatterCases: Record<string, [(value: never) => unknown, Row[]]> = {
  formatUsd: [
    formatUsd,
    [
      ['null', null, '—'],
      ['empty', '', '—'],
      ['grouped, two decimals', 1234.5, '$1,234.50'],
      ['four decimals at most', 0.12345, '$0.1235'],
      ['negative keeps its minus after $', -5, '$-5.00'],
      ['numeric text', '12', '$12.00'],
      ['not a number', 'n/a', 'n/a'],
    ],
  ],
  formatQuantity: [
    formatQuantity,
    [
      ['undefined', undefined, '—'],
      ['grouped', 1234, '1,234'],
      ['eight decimals at most', 0.987654321, '0.98765432'],
      ['text', 'abc', 'abc'],
    ],
  ],
  formatFractionPercent: [
    formatFractionPercent,
    [
      ['empty', '', '—'],
      ['a fraction', 0.1234, '12.34%'],
      ['text', 'x', 'x'],
    ],
  ],
  formatPlPercent: [
    formatPlPercent,
    [
      ['null', null, '—'],
      ['a fraction', 0.0123, '+1.23%'],
      ['a fraction above 1: a gain of 150 %', 1.5, '+150.00%'],
      ['a short position that lost twice its cost', -2, '-200.00%'],
      ['a fraction of 0.015', 0.015, '+1.50%'],
      ['exactly 1 is a fraction', 1, '+100.00%'],
      ['negative', -0.5, '-50.00%'],
      ['zero', 0, '0.00%'],
      ['text', 'soon', 'soon'],
    ],
  ],
  formatSignedUsd: [
    formatSignedUsd,
    [
      ['empty', '', '—'],
      ['positive', 41.2, '+$41.20'],
      ['negative', -12.5, '-$12.50'],
      ['zero', 0, '$0.00'],
      ['tiny positive', 0.000000001, '+$0.00'],
      ['tiny negative', -0.001, '-$0.00'],
      ['grouped', '1234.5', '+$1,234.50'],
      ['text', 'x', 'x'],
    ],
  ],
  formatOrderSize: [
    formatOrderSize,
    [
      ['a notional number wins over qty', { notional: 250, qty: 3 }, '$250.00'],
      ['a notional text', { notional: '250' }, '$250.00'],
      ['a notional that is no number', { notional: 'lots' }, 'lots'],
      ['qty unformatted', { qty: 1234 }, '1234'],
      ['neither', {}, '—'],
    ],
  ],
  formatShortDateTime: [
    formatShortDateTime,
    [
      ['nothing', undefined, '—'],
      ['empty', '', '—'],
      ['zero', 0, '—'],
      ['not a date', 'yesterday-ish', 'yesterday-ish'],
    ],
  ],
  orderTypeLabel: [
    orderTypeLabel,
    [
      ['stop_limit', { order_type: 'stop_limit' }, 'Stop Limit'],
      ['older type field', { type: 'trailing_stop' }, 'Trailing Stop'],
      ['missing', {}, '—'],
    ],
  ],
  orderStatusLabel: [
    orderStatusLabel,
    [
      ['partially_filled', 'partially_filled', 'Partially Filled'],
      ['empty', '', '—'],
    ],
  ],
  toFiniteNumber: [
    toFiniteNumber,
    [
      ['empty', '', null],
      ['text number', '2.5', 2.5],
      ['infinite', Infinity, null],
      ['text', 'x', null],
    ],
  ],
  toPercentPoints: [
    toPercentPoints,
    [
      ['null', null, null],
      ['fraction', 0.5, 50],
      ['a fraction above 1 in size', -3, -300],
    ],
  ],
  sumUnrealizedPl: [
    sumUnrealizedPl,
    [
      ['not a list', 'x', 0],
      ['missing and text values', [{ unrealized_pl: '10.5' }, {}, { unrealized_pl: -2 }, { unrealized_pl: 'x' }], 8.5],
    ],
  ],
  historyPlTone: [
    historyPlTone,
    [
      ['missing', {}, 'neutral'],
      ['below the band', { trade_exit_pl: 1e-9 }, 'neutral'],
      ['profit', { trade_exit_pl: '3' }, 'profit'],
      ['loss', { trade_exit_pl: -0.01 }, 'loss'],
    ],
  ],
  unrealizedPlTone: [
    unrealizedPlTone,
    [
      ['tiny', { unrealized_pl: 0.000000001 }, 'neutral'],
      ['-0.001 is a loss', { unrealized_pl: -0.001 }, 'loss'],
    ],
  ],
  unrealizedPlPercentTone: [
    unrealizedPlPercentTone,
    [
      ['below the percent band', { unrealized_plpc: 1e-9 }, 'neutral'],
      ['positive fraction', { unrealized_plpc: 0.01 }, 'profit'],
      ['negative points', { unrealized_plpc: -2 }, 'loss'],
      ['missing', {}, 'neutral'],
    ],
  ],
  totalPlTone: [
    totalPlTone,
    [
      ['zero', 0, 'neutral'],
      ['positive', 5, 'success'],
      ['negative', -12.5, 'error'],
    ],
  ],
  orderSideTone: [
    orderSideTone,
    [
      ['BUY', 'BUY', 'success'],
      ['sell', 'sell', 'error'],
      ['other', 'short', 'section'],
    ],
  ],
  sideTone: [
    sideTone,
    [
      ['long', 'Long', 'success'],
      ['short', 'short', 'error'],
      ['missing', undefined, 'section'],
    ],
  ],
  orderStatusTone: [
    orderStatusTone,
    [
      ['filled', 'filled', 'success'],
      ['capitals and a blank', 'Partially Filled', 'success'],
      ['done_for_day', 'done_for_day', 'success'],
      ['cancelled', 'cancelled', 'error'],
      ['rejected', 'REJECTED', 'error'],
      ['new', 'new', 'warning'],
      ['held', 'held', 'warning'],
      ['pending replace with blank', 'pending replace', 'warning'],
      ['replaced', 'replaced', 'info'],
      ['calculated', 'calculated', 'info'],
      ['unknown', 'mystery', 'section'],
      ['missing', undefined, 'section'],
    ],
  ],
  isReplaceableOrderStatus: [
    isReplaceableOrderStatus,
    [
      ['empty', '', false],
      ['blanks only', '  ', false],
      ['new', 'new', true],
      ['Partially Filled', 'Partially Filled', true],
      ['held', 'held', true],
      ['not listed', 'mystery', true],
      ['accepted', 'accepted', false],
      ['pending_new', 'Pending New', false],
      ['filled', 'filled', false],
      ['done_for_day', 'done_for_day', false],
      ['calculated', 'calculated', false],
    ],
  ],
  hasBrokerCredentials: [
    hasBrokerCredentials,
    [
      ['no account', undefined, false],
      ['a key pair', { apiKey: 'k', secret: 's' }, true],
      ['a key without secret', { apiKey: 'k', secret: '' }, false],
      ['OAuth with a link', { alpaca_auth: 'oauth', zv_oauth_link_id: 'L' }, true],
      ['OAuth without a link', { alpaca_auth: 'oauth' }, false],
    ],
  ],
};

describe.each(Object.entries(formatterCases))('%s', (_name, [fn, rows]) => {
  it.each(rows)('%s', (_case, value, expected) => {
    expect(fn(value as never)).toEqual(expected);
  });
});

describe('formatShortDateTime of a valid date', () => {
  it('shows month, day, hour and minute', () => {
    const text = formatShortDateTime('2026-12-14T21:05:00Z');
    expect(text).not.toBe('—');
    expect(text).toMatch(/\d{2}.\d{2}/);
  });
});

describe('profitLossClass', () => {
  it.each([
    ['profit', TradeTableStyles.plProfit],
    ['loss', TradeTableStyles.plLoss],
    ['neutral', TradeTableStyles.plNeutral],
    ['other', TradeTableStyles.plNeutral],
  ])('%s', (tone, cls) => expect(profitLossClass(tone)).toBe(cls));
});
