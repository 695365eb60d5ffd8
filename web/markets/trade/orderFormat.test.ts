import { describe, expect, it } from 'vitest';
import {
  formatOrderSize,
  orderTypeLabel,
  orderStatusLabel,
  sumUnrealizedPl,
  historyPlTone,
  unrealizedPlTone,
  unrealizedPlPercentTone,
  totalPlTone,
  orderSideTone,
  orderStatusTone,
  isReplaceableOrderStatus,
  hasBrokerCredentials,
} from './orderFormat';

type Row = [string, unknown, unknown];

const formatterCases: Record<string, [(value: never) => unknown, Row[]]> = {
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
