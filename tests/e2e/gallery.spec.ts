// The UI kit in Chromium: a gallery page of every kit component, built for these tests only, shown in
// both themes; the style tokens on the root element, a few sizes and states only a browser can tell,
// and a screenshot of each theme in the test output.

import { expect, type Page } from '@playwright/test';
import { styleTokens, type Theme } from '../../web/frame/theme/tokens';
import { test } from './galleryBuild';

async function openGallery(page: Page, gallery: string, theme: Theme) {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${gallery}?theme=${theme}`);
  await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
  await page.evaluate(() => document.fonts.ready);
  return errors;
}

/** The CSS property through which a token's computed value is compared. */
function probeProperty(name: string): string {
  if (name.startsWith('--shadow-')) return 'box-shadow';
  if (name.startsWith('--gradient-')) return 'background-image';
  if (name.startsWith('--blur-')) return 'filter';
  if (name.startsWith('--radius-')) return 'border-top-left-radius';
  if (name.startsWith('--font-')) return 'font-family';
  return 'color';
}

for (const theme of ['dark', 'light'] as const) {
  test.describe(`kit gallery, ${theme} theme`, () => {
    test('every style token on the root element has its value', async ({ page, gallery }) => {
      const errors = await openGallery(page, gallery, theme);
      const checks = styleTokens.map((token) => ({
        name: token.name,
        expected: token[theme],
        property: probeProperty(token.name),
      }));
      const mismatches = await page.evaluate((list) => {
        const resolved = (property: string, value: string) => {
          const probe = document.createElement('div');
          probe.style.setProperty(property, value);
          document.body.appendChild(probe);
          const computed = getComputedStyle(probe).getPropertyValue(property);
          probe.remove();
          return computed;
        };
        const root = getComputedStyle(document.documentElement);
        return list
          .map(({ name, expected, property }) => {
            const raw = root.getPropertyValue(name).trim();
            const actual = resolved(property, `var(${name})`);
            const wanted = resolved(property, expected);
            return raw && actual === wanted ? '' : `${name}: ${actual || '(unset)'} is not ${wanted}`;
          })
          .filter(Boolean);
      }, checks);
      expect(mismatches).toEqual([]);

      const colour = (name: string) =>
        page.evaluate((token) => {
          const probe = document.createElement('div');
          probe.style.color = `var(${token})`;
          document.body.appendChild(probe);
          const value = getComputedStyle(probe).color;
          probe.remove();
          return value;
        }, name);
      const expected =
        theme === 'dark' ? ['rgb(15, 23, 42)', 'rgb(33, 150, 243)'] : ['rgb(248, 250, 252)', 'rgb(25, 118, 210)'];
      expect([await colour('--color-bg-primary'), await colour('--color-lime')]).toEqual(expected);
      // The body takes the theme's background (it fades in over 0.4 s).
      await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(expected[0]);
      expect(errors).toEqual([]);
    });

    test('renders the kit and saves a screenshot', async ({ page, gallery }, testInfo) => {
      const errors = await openGallery(page, gallery, theme);
      await page.screenshot({ path: testInfo.outputPath(`kit-gallery-${theme}.png`), fullPage: true });

      await page.getByRole('button', { name: 'Open modal' }).click();
      await expect(page.getByRole('dialog', { name: 'Delete strategy' })).toBeVisible();
      expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');
      await page.screenshot({ path: testInfo.outputPath(`kit-gallery-${theme}-modal.png`) });
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);
      expect(await page.evaluate(() => document.body.style.overflow)).toBe('');

      await page.getByRole('button', { name: 'Chart menu' }).click();
      await page.getByRole('menuitemradio', { name: '1 hour' }).click();
      await expect(page.getByRole('menu')).toBeVisible();
      await page.screenshot({ path: testInfo.outputPath(`kit-gallery-${theme}-menu.png`) });
      await page.mouse.click(5, 5);
      await expect(page.getByRole('menu')).toHaveCount(0);
      expect(errors).toEqual([]);
    });

    test('sizes and states that only layout shows', async ({ page, gallery }) => {
      await openGallery(page, gallery, theme);
      const height = async (locator: ReturnType<Page['locator']>) => (await locator.boundingBox())?.height;
      // A badge of size xs stands as high as a button of size xs.
      expect(await height(page.getByText('xs badge'))).toBe(28);
      expect(await height(page.getByRole('button', { name: 'xs button' }))).toBe(28);
      for (const [size, px] of [
        ['xs', 28],
        ['sm', 36],
        ['md', 44],
        ['lg', 52],
        ['xl', 60],
      ] as const) {
        expect(await height(page.locator(`[data-size="${size}"]`))).toBe(px);
      }

      // The destructive button shows red only while the pointer is not over it.
      const destructive = page.locator('[data-variant="destructive"]');
      const background = () => destructive.evaluate((el) => getComputedStyle(el).backgroundColor);
      const red = theme === 'dark' ? 'rgb(239, 68, 68)' : 'rgb(220, 38, 38)';
      expect(await background()).toBe(red);
      await destructive.hover();
      await expect.poll(background).not.toBe(red);

      // 5,000 items: only the visible rows of the 220 px list and the twelve beyond them exist.
      await page.getByTestId('searchable').getByRole('button').click();
      const options = page.getByTestId('searchable').getByRole('option');
      await expect(options).toHaveCount(18);
      await expect(page.getByTestId('searchable').getByRole('listbox')).toHaveCSS('height', '220px');
      await page
        .getByTestId('searchable')
        .getByRole('listbox')
        .evaluate((el) => el.scrollTo(0, 40 * 1000));
      await expect(options.first()).toHaveText('Symbol 988');
      await expect(options).toHaveCount(12 + 6 + 12);
    });
  });
}
