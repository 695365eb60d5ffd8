import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildDeepLinkUrl,
  clearHandledOAuthLink,
  handleDeepLinkUrls,
  isHandledOAuthLink,
  markHandledOAuthLink,
  parseDeepLink,
  safeDeepLinkPath,
  type DeepLinkDetail,
} from './deepLinks';

describe('safeDeepLinkPath', () => {
  it.each([
    ['/trade', '/trade'],
    ['/trade/AAPL/1D', '/trade/AAPL/1D'],
    ['/orvan-telix/', '/orvan-telix/'],
    ['/', '/'],
    ['  /settings  ', '/settings'],
    ['/support?x=1', '/support'],
    ['', '/account'],
    ['   ', '/account'],
    [undefined, '/account'],
    ['//evil.com', '/account'],
    ['//evil.com/trade', '/account'],
    ['trade', '/account'],
    ['/admin', '/account'],
    ['https://evil.com/trade', '/account'],
    ['/tradex', '/account'],
    ['//', '/account'],
  ])('%j gives %j', (next, expected) => {
    expect(safeDeepLinkPath(next)).toBe(expected);
  });

  // Each of these would leave its root once the router or the web view resolves the dot segment.
  it.each([
    '/trade/../auto-trading',
    '/settings/../../admin',
    '/trade/./../admin',
    '/trade/..',
    '/trade/.',
    '/./trade',
    '/trade/%2e%2e/auto-trading',
    '/trade/%2E%2E/auto-trading',
    '/trade/%2e%2E/auto-trading',
    '/trade/.%2e/auto-trading',
    '/trade/%2e./auto-trading',
    '/trade/%2e/x',
    '/trade/%2E',
    '/trade\\..\\admin',
    '/trade/..\\admin',
    '/trade/%zz/x',
  ])('refuses %j for the fallback', (next) => {
    expect(safeDeepLinkPath(next)).toBe('/account');
  });

  it.each([
    '/trade/...',
    '/trade/.hidden',
    '/trade/a.b',
    '/trade/%2eb',
    '/trade/BRK.B',
    '/trade/My Strategy',
    '/trade/%20x',
  ])('keeps %j', (next) => {
    expect(safeDeepLinkPath(next)).toBe(next);
  });

  // Every C0 control and DEL, raw or escaped once, inside dot segments: the URL parser drops TAB, LF and
  // CR, so ".<TAB>." would reach the router as "..".
  const controls = [...Array.from({ length: 32 }, (_, code) => code), 0x7f].map((code) => String.fromCharCode(code));
  const escaped = (c: string) => `%${c.charCodeAt(0).toString(16).padStart(2, '0').toUpperCase()}`;
  const controlCases = controls.flatMap((c) => {
    const name = `U+${c.charCodeAt(0).toString(16).padStart(4, '0').toUpperCase()}`;
    return [
      [`${name} raw`, `/trade/.${c}./auto-trading`],
      [`${name} raw, twice`, `/settings/.${c}./.${c}./admin`],
      [`${name} escaped`, `/trade/.${escaped(c)}./auto-trading`],
      [`${name} at the end`, `/trade${c}`],
    ];
  });

  it.each(controlCases)('refuses a control character in the path: %s', (_, next) => {
    expect(safeDeepLinkPath(next)).toBe('/account');
  });

  it.each(controlCases)('a deep link with %s in next lands on the safe default', (_, next) => {
    const link = `orvantelix://app/open?${new URLSearchParams({ next, symbol: 'AAPL' }).toString()}`;
    expect(parseDeepLink(link)).toEqual({ pathname: '/account', search: '?symbol=AAPL' });
  });

  it.each(['/trade/.%09./auto-trading', '/settings/.%0D./.%09./admin', '/trade/.%0A./.%0A./admin'])(
    'the escaped form in the link itself (%s) lands on the safe default',
    (next) => {
      expect(parseDeepLink(`orvantelix://app/open?next=${next}`)?.pathname).toBe('/account');
    },
  );

  // The root is checked on the path the web view will hold, not on the text.
  it.each(['/\\/evil.com/trade', '/\\evil.com/trade', '/account\\..'])(
    'refuses %j, which the URL parser changes',
    (next) => {
      expect(safeDeepLinkPath(next)).toBe('/account');
    },
  );
});

describe('parseDeepLink', () => {
  it.each([
    ['orvantelix://app/open', { pathname: '/account', search: '' }],
    ['orvantelix://app/open?next=%2Ftrade&symbol=AAPL', { pathname: '/trade', search: '?symbol=AAPL' }],
    ['orvantelix://app/open?next=//evil.com', { pathname: '/account', search: '' }],
    ['orvantelix://app/open?next=trade', { pathname: '/account', search: '' }],
    ['orvantelix://app/open?next=/admin', { pathname: '/account', search: '' }],
    ['orvantelix://app/open?next=', { pathname: '/account', search: '' }],
    ['orvantelix://app/open?next=/orvan-telix/', { pathname: '/orvan-telix/', search: '' }],
    // The query of `next` itself is dropped; other names keep their first position and last value.
    ['orvantelix://app/open?a=1&next=%2Ftrade%3Fq%3D1&b=2&a=3', { pathname: '/trade', search: '?a=3&b=2' }],
    [
      'orvantelix://app/open?next=/account&alpaca_oauth=error&alpaca_oauth_reason=denied',
      { pathname: '/account', search: '?alpaca_oauth=error&alpaca_oauth_reason=denied' },
    ],
    ...[
      'next=/trade/../auto-trading',
      'next=%2Ftrade%2F..%2Fauto-trading',
      'next=%2Ftrade%2F%2e%2e%2Fauto-trading',
      'next=%2Ftrade%2F%252e%252e%2Fauto-trading',
      'next=%2Ftrade%2F%252E%252E%2Fauto-trading',
      'next=/settings/../../admin',
      'next=/trade/%2e%2e/auto-trading',
    ].map((query): [string, { pathname: string; search: string }] => [
      `orvantelix://app/open?${query}`,
      { pathname: '/account', search: '' },
    ]),
  ])('accepts %s', (raw, expected) => {
    expect(parseDeepLink(raw)).toEqual(expected);
  });

  it.each([
    'orvantelix://other/open?next=/trade',
    'orvantelix://app/close',
    'orvantelix://app/open/extra',
    'https://app/open?next=/trade',
    'vaskeldor://app/open',
    'not a url',
    '',
  ])('ignores %j', (raw) => {
    expect(parseDeepLink(raw)).toBeUndefined();
  });
});

describe('buildDeepLinkUrl', () => {
  it.each([
    [undefined, 'orvantelix://app/open?next=%2Faccount'],
    [{ next: '/trade' }, 'orvantelix://app/open?next=%2Ftrade'],
    [{ alpaca_oauth: 'success' }, 'orvantelix://app/open?alpaca_oauth=success&next=%2Faccount'],
  ])('%j gives %s', (params, expected) => {
    expect(buildDeepLinkUrl(params)).toBe(expected);
  });

  it('round-trips through parseDeepLink', () => {
    expect(parseDeepLink(buildDeepLinkUrl({ next: '/trade', symbol: 'MSFT' }))).toEqual({
      pathname: '/trade',
      search: '?symbol=MSFT',
    });
  });
});

describe('handleDeepLinkUrls', () => {
  let location: string;
  let navigations: [string, boolean][];
  let announced: DeepLinkDetail[];
  const target = {
    location: () => location,
    navigate: (to: string, { replace }: { replace: boolean }) => {
      navigations.push([to, replace]);
    },
    announce: (detail: DeepLinkDetail) => {
      announced.push(detail);
    },
  };

  beforeEach(() => {
    clearHandledOAuthLink();
    location = '/';
    navigations = [];
    announced = [];
  });

  it('announces and opens an accepted link, then remembers it', () => {
    const raw = 'orvantelix://app/open?next=/trade&symbol=AAPL';
    handleDeepLinkUrls([raw], target);
    expect(announced).toEqual([{ raw, pathname: '/trade', search: '?symbol=AAPL' }]);
    expect(navigations).toEqual([['/trade?symbol=AAPL', false]]);
    expect(isHandledOAuthLink(raw)).toBe(true);
  });

  it('handles the same URL twice in a row once, and again after another URL or a cleared memory', () => {
    const a = 'orvantelix://app/open?next=/trade';
    const b = 'orvantelix://app/open?next=/settings';
    handleDeepLinkUrls([a, a], target);
    handleDeepLinkUrls([a], target);
    expect(navigations).toEqual([['/trade', false]]);
    handleDeepLinkUrls([b, a], target);
    expect(navigations.map(([to]) => to)).toEqual(['/trade', '/settings', '/trade']);
    clearHandledOAuthLink();
    handleDeepLinkUrls([a], target);
    expect(navigations).toHaveLength(4);
  });

  it('replaces the entry for an OAuth return to the current location and stays put for any other', () => {
    location = '/account?alpaca_oauth=success';
    handleDeepLinkUrls(['orvantelix://app/open?alpaca_oauth=success'], target);
    location = '/settings';
    handleDeepLinkUrls(['orvantelix://app/open?next=/settings'], target);
    expect(navigations).toEqual([['/account?alpaca_oauth=success', true]]);
    expect(announced).toHaveLength(2);
    expect(isHandledOAuthLink('orvantelix://app/open?next=/settings')).toBe(true);
  });

  it.each([[undefined], [null], ['orvantelix://app/open'], [[]], [[42, '', 'orvantelix://other/open']]])(
    'does nothing for %j',
    (urls) => {
      handleDeepLinkUrls(urls, target);
      expect(navigations).toEqual([]);
      expect(announced).toEqual([]);
    },
  );

  it('keeps only non-empty texts in the memory', () => {
    markHandledOAuthLink('x');
    markHandledOAuthLink('');
    markHandledOAuthLink(3);
    expect(isHandledOAuthLink('x')).toBe(true);
    expect(isHandledOAuthLink('')).toBe(false);
  });
});
