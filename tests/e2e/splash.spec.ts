import { expect, test } from './fixtures';

test.use({ viewport: { width: 420, height: 300 } });

const logoSize = (page: import('@playwright/test').Page) =>
  page.locator('img.logo').evaluate((img: HTMLImageElement) => ({
    src: img.currentSrc,
    complete: img.complete,
    width: img.naturalWidth,
  }));

test.describe('splash page', () => {
  test('shows the card with the logo, the version and the starting status', async ({ page }, testInfo) => {
    await page.goto('/splashscreen.html');
    await expect(page.locator('#splash-status')).toHaveText('Starting…');
    await expect(page.locator('.title')).toHaveText('Orvantelix');
    await expect(page.locator('.version')).toHaveText('Version 1.1.0');
    await expect(page.locator('img.logo')).toHaveAttribute('alt', 'Orvantelix');
    await expect(page.locator('img.logo')).toHaveAttribute('draggable', 'false');
    await expect.poll(() => logoSize(page)).toMatchObject({ complete: true, width: 542 });
    await page.screenshot({ path: testInfo.outputPath('splash.png') });
  });

  test("sets the title and version in the packed IBM Plex Sans, the main page's own font files", async ({ page }) => {
    const fonts: string[] = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'font') fonts.push(new URL(request.url()).pathname);
    });
    await page.goto('/splashscreen.html');
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return {
        title: document.fonts.check('600 22px "IBM Plex Sans"', 'Orvantelix'),
        version: document.fonts.check('400 12px "IBM Plex Sans"', 'Version 1.1.0'),
        faces: Array.from(document.fonts)
          .filter((face) => face.status === 'loaded')
          .map((face) => `${face.family.replace(/"/g, '')} ${face.weight}`)
          .sort(),
        display: Array.from(document.fonts).map((face) => face.display),
      };
    });
    expect(loaded).toMatchObject({ title: true, version: true, faces: ['IBM Plex Sans 400', 'IBM Plex Sans 600'] });
    // Held back only briefly: a slow face never leaves the card with blank text.
    expect(new Set(loaded.display)).toEqual(new Set(['fallback']));
    await expect(page.locator('#splash-status')).toHaveText('Starting…');

    // The same packed files the main page's style sheet names, not copies of them.
    expect(fonts.length).toBe(2);
    await page.goto('/');
    const sheets = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')).map((link) => link.href),
    );
    const css = (await Promise.all(sheets.map(async (href) => (await page.request.get(href)).text()))).join('\n');
    for (const font of fonts) expect(css).toContain(font);
  });

  test('a long status wraps and scrolls inside its area without growing the card', async ({ page }, testInfo) => {
    await page.goto('/splashscreen.html');
    const card = page.locator('.splash-card');
    const before = await card.boundingBox();

    const longWord = 'C:\\Users\\trader\\AppData\\Local\\Temp\\orvantelix-backend-'.repeat(6);
    const status = `Setup error: ${`${longWord} `.repeat(20)}`.slice(0, 3000);
    const metrics = await page.locator('#splash-status').evaluate((element, text) => {
      element.textContent = text;
      return {
        clientHeight: element.clientHeight,
        scrollHeight: element.scrollHeight,
        clientWidth: element.clientWidth,
        scrollWidth: element.scrollWidth,
      };
    }, status);

    expect(metrics.clientHeight).toBeLessThanOrEqual(88);
    expect(metrics.scrollHeight).toBeGreaterThan(metrics.clientHeight);
    expect(metrics.scrollWidth).toBeLessThanOrEqual(metrics.clientWidth);

    const after = await card.boundingBox();
    expect(after?.height).toBe(before?.height);
    expect(after?.y).toBeGreaterThanOrEqual(0);
    expect((after?.y ?? 0) + (after?.height ?? 0)).toBeLessThanOrEqual(300);
    await page.screenshot({ path: testInfo.outputPath('splash-long-status.png') });
  });

  test('a status of ordinary words wraps between words, never inside one', async ({ page }) => {
    await page.goto('/splashscreen.html');
    // Several lines of words of many lengths: a rule that breaks anywhere cuts at least one of them.
    const status =
      'Preparing Python environment (first launch may take a minute)… installing the strategy packages, ' +
      'then starting the engine beside the program and waiting for its first answer.';
    const split = await page.locator('#splash-status').evaluate((element, text) => {
      element.textContent = text;
      const node = element.firstChild!;
      const lines = new Set<number>();
      const broken: string[] = [];
      let at = 0;
      for (const word of text.split(' ')) {
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + word.length);
        const tops = new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top)));
        tops.forEach((top) => lines.add(top));
        if (tops.size > 1) broken.push(word);
        at += word.length + 1;
      }
      return { broken, lines: lines.size };
    }, status);
    // The card is narrower than the text, so it does wrap; a word cut in two ("laun" / "ch") is the fault.
    expect(split.lines).toBeGreaterThan(2);
    expect(split.broken).toEqual([]);
  });

  test('switches to the light logo once when the logo cannot load', async ({ page }) => {
    await page.route('**/images/orvantelix_o.png', (route) => route.abort());
    await page.goto('/splashscreen.html');
    await expect
      .poll(() => logoSize(page))
      .toMatchObject({ complete: true, src: expect.stringMatching(/\/images\/orvantelix_o_light\.svg$/) });
    expect((await logoSize(page)).width).toBeGreaterThan(0);
  });

  test('shows the alternative text and never retries when both logos fail', async ({ page }) => {
    const requested: string[] = [];
    await page.route('**/images/*', (route) => {
      requested.push(new URL(route.request().url()).pathname);
      return route.abort();
    });
    await page.goto('/splashscreen.html');
    await expect
      .poll(() => logoSize(page))
      .toMatchObject({ complete: true, width: 0, src: expect.stringMatching(/_light\.svg$/) });
    // Give a retry loop, were there one, time to show up.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(requested).toEqual(['/images/orvantelix_o.png', '/images/orvantelix_o_light.svg']);
    await expect(page.locator('#splash-status')).toHaveText('Starting…');
  });
});
