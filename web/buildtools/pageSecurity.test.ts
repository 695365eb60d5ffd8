// @vitest-environment node
import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { analyticsHost, checkMeasurementId, isMainPage, securePage } from './pageSecurity';

const page = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Orvantelix</title>
    <script type="module" crossorigin src="/assets/index-abc.js"></script>
  </head>
  <body><div id="root"></div></body>
</html>`;

function policyOf(html: string): string {
  const match = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(html);
  if (!match?.[1]) throw new Error('no policy in page');
  return match[1];
}

function scriptSources(html: string): string[] {
  const directive = policyOf(html)
    .split('; ')
    .find((d) => d.startsWith('script-src '));
  return directive?.split(' ').slice(1) ?? [];
}

const sha256 = (text: string) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

describe('checkMeasurementId', () => {
  it.each([undefined, '', '   '])('treats %j as no analytics', (raw) => {
    expect(checkMeasurementId(raw)).toBeUndefined();
  });

  it('accepts the provider form, trimmed', () => {
    expect(checkMeasurementId(' G-AB12CD34EF ')).toBe('G-AB12CD34EF');
  });

  it.each(['G-ab12cd34ef', 'G-AB12CD34E', 'G-AB12CD34EF5', 'UA-12345-1', 'G-AB12CD34E"', "G-AB12'; alert(1)//"])(
    'rejects %j',
    (raw) => {
      expect(() => checkMeasurementId(raw)).toThrow(/VITE_GA_MEASUREMENT_ID/);
    },
  );
});

describe('securePage', () => {
  it('allows only the own origin when the page has no inline script', () => {
    const html = securePage(page);
    expect(policyOf(html)).toBe("script-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
    expect(html).not.toContain(analyticsHost);
  });

  it('puts the policy ahead of every script', () => {
    const html = securePage(page, 'G-AB12CD34EF');
    expect(html.indexOf('Content-Security-Policy')).toBeGreaterThan(html.indexOf('<meta charset'));
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.indexOf('<script'));
  });

  it('adds the analytics tag before the interface script and allows exactly it', () => {
    const html = securePage(page, 'G-AB12CD34EF');
    const loader = html.indexOf(`<script async src="${analyticsHost}/gtag/js?id=G-AB12CD34EF">`);
    const inline = /<script>([\s\S]*?)<\/script>/.exec(html);
    expect(loader).toBeGreaterThan(0);
    expect(inline?.index).toBeGreaterThan(loader);
    expect(inline?.index).toBeLessThan(html.indexOf('/assets/index-abc.js'));
    expect(inline?.[1]).toContain("gtag('config', 'G-AB12CD34EF')");
    expect(scriptSources(html)).toEqual(["'self'", sha256(inline?.[1] ?? ''), analyticsHost]);
  });

  it('hashes every inline script and skips scripts loaded by address', () => {
    const devPage = page.replace(
      '</head>',
      '<script type="module">import "/@react-refresh"</script>\n<script>window.a = 1</script>\n</head>',
    );
    expect(scriptSources(securePage(devPage))).toEqual([
      "'self'",
      sha256('import "/@react-refresh"'),
      sha256('window.a = 1'),
    ]);
  });

  it('refuses a page without a character set', () => {
    expect(() => securePage(page.replace('<meta charset="UTF-8" />', ''))).toThrow(/charset/);
  });
});

describe('isMainPage', () => {
  it.each([
    ['/index.html', true],
    ['/', true],
    ['/trade', true],
    ['/splashscreen.html', false],
    ['/splashscreen.html?x=1', false],
  ])('%s: %s', (pagePath, main) => {
    expect(isMainPage(pagePath)).toBe(main);
  });
});
