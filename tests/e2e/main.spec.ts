import { expect, recordPolicyViolations, test } from './fixtures';

const fontFile = /\.(woff2|woff|ttf)$/;

test.describe('main page', () => {
  for (const path of ['/', '/index.html', '/trade', '/trade/']) {
    test(`mounts the interface into #root at ${path}`, async ({ page }) => {
      const policyViolations = await recordPolicyViolations(page);
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(error.message));

      await page.goto(path);
      await expect(page.locator('#root header')).toBeVisible();
      await expect(page.locator('#root')).toHaveClass('h-screen w-screen');
      await expect(page.locator('html')).toHaveAttribute('lang', 'en');
      expect(await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content')).toContain(
        "script-src 'self'",
      );
      expect(errors).toEqual([]);
      expect(await policyViolations()).toEqual([]);
    });
  }

  test('every font the page loads is a packed font file', async ({ page }) => {
    const fontResponses: { url: string; type: string }[] = [];
    page.on('response', (response) => {
      if (fontFile.test(new URL(response.url()).pathname)) {
        fontResponses.push({ url: response.url(), type: response.headers()['content-type'] ?? '' });
      }
    });
    await page.goto('/');
    await expect(page.locator('#root header')).toBeVisible();

    // Load every face the style sheet declares; a face whose file is not a font fails here.
    const failed = await page.evaluate(async () => {
      const faces = [...document.fonts];
      const results = await Promise.all(
        faces.map((face) =>
          face.load().then(
            () => '',
            () => `${face.family} ${face.weight} ${face.unicodeRange}`,
          ),
        ),
      );
      return { count: faces.length, failed: results.filter(Boolean) };
    });
    expect(failed.failed).toEqual([]);
    expect(failed.count).toBeGreaterThanOrEqual(24 + 1);
    await page.evaluate(() => document.fonts.ready);

    expect(fontResponses.length).toBeGreaterThanOrEqual(failed.count);
    for (const response of fontResponses) {
      expect(response.type, response.url).not.toContain('html');
      expect(response.type, response.url).toMatch(/^font\//);
    }
  });

  test('every font file the style sheet names is packed, WOFF fallbacks included', async ({ page }) => {
    await page.goto('/');
    const sheet = await page.getAttribute('link[rel="stylesheet"]', 'href');
    const css = await (await page.request.get(sheet ?? '')).text();
    const urls = [...css.matchAll(/url\(([^)]+)\)/g)].map((m) => (m[1] ?? '').replace(/["']/g, ''));

    const plex = urls.filter((u) => u.includes('ibm-plex-sans-'));
    expect(plex).toHaveLength(48);
    expect(urls.some((u) => /fira-code/i.test(u))).toBe(true);

    const signatures = ['wOF2', 'wOFF', '\u0000\u0001\u0000\u0000'];
    for (const url of urls) {
      expect(url, url).toMatch(fontFile);
      const response = await page.request.get(new URL(url, page.url()).href);
      expect(response.status(), url).toBe(200);
      const head = (await response.body()).subarray(0, 4).toString('latin1');
      expect(signatures, url).toContain(head);
    }
  });

  test('serves the packed backend port whatever the query', async ({ request }) => {
    const response = await request.get('/backend_port.json?cb=1');
    expect(response.headers()['content-type']).toContain('application/json');
    expect(await response.text()).toBe('{"port": 60923}');
  });
});
