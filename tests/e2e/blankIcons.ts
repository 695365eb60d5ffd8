// Finds the icons of a page that draw nothing: an icon whose shapes are given no paint (an icon of the set
// rendered without a colour) takes its place in the layout but leaves every pixel of it transparent.

import type { Page } from '@playwright/test';

/** An icon as the page draws it: its markup with each shape's computed paint written into it. */
interface IconImage {
  where: string;
  markup: string;
  width: number;
  height: number;
}

/** Icons are small; larger drawings (charts, plots) are not icons. */
const largestIconPx = 64;

function iconImagesOf(largest: number): { images: IconImage[]; squeezed: string[] } {
  // Paint that a shape takes from the style sheet or inherits (currentColor, a colour of the theme) is lost
  // when the markup stands alone, so each shape carries its computed paint. Visibility and the icon's own
  // opacity are left out: an icon hidden until hovered still has to draw when shown.
  const paint = [
    'fill',
    'fill-opacity',
    'fill-rule',
    'stroke',
    'stroke-opacity',
    'stroke-width',
    'stroke-linecap',
    'stroke-linejoin',
    'stroke-dasharray',
    'stroke-miterlimit',
    'clip-rule',
  ];
  const describe = (svg: SVGSVGElement) => {
    const owner = svg.closest('[aria-label],[title],[data-testid]');
    const label =
      owner?.getAttribute('aria-label') ?? owner?.getAttribute('title') ?? owner?.getAttribute('data-testid') ?? '';
    const text = (svg.parentElement?.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 40);
    return `svg in ${owner?.tagName.toLowerCase() ?? 'page'} "${label}" beside "${text}"`;
  };
  const images: IconImage[] = [];
  const squeezed: string[] = [];
  for (const svg of document.querySelectorAll('svg')) {
    if (svg.parentElement?.closest('svg')) continue;
    const box = svg.getBoundingClientRect();
    // Laid out (it has a box) yet of no size: squeezed to nothing by its container, such as a button whose
    // padding takes all of its width. An icon hidden with its container has no box at all.
    if ((box.width === 0 || box.height === 0) && svg.getClientRects().length > 0) {
      squeezed.push(describe(svg));
      continue;
    }
    if (box.width === 0 || box.height === 0 || box.width > largest || box.height > largest) continue;
    const copy = svg.cloneNode(true) as SVGSVGElement;
    const shapes = [svg, ...svg.querySelectorAll('*')];
    const copies = [copy, ...copy.querySelectorAll('*')];
    shapes.forEach((shape, i) => {
      const computed = getComputedStyle(shape);
      const style = paint.map((name) => `${name}:${computed.getPropertyValue(name)}`).join(';');
      copies[i]!.setAttribute('style', style);
    });
    copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
    copy.setAttribute('width', String(box.width));
    copy.setAttribute('height', String(box.height));
    images.push({ where: describe(svg), markup: copy.outerHTML, width: box.width, height: box.height });
  }
  return { images, squeezed };
}

async function blankOf(images: IconImage[]): Promise<string[]> {
  const scale = 2;
  const blank: string[] = [];
  for (const image of images) {
    const picture = new Image();
    picture.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(image.markup)}`;
    try {
      await picture.decode();
    } catch {
      blank.push(`${image.where} (its markup does not load)`);
      continue;
    }
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(image.width * scale);
    canvas.height = Math.ceil(image.height * scale);
    const context = canvas.getContext('2d')!;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let drawn = false;
    for (let alpha = 3; alpha < pixels.length && !drawn; alpha += 4) drawn = pixels[alpha]! > 0;
    if (!drawn) blank.push(image.where);
  }
  return blank;
}

/** Where the page shows an icon that draws nothing, and how many icons it shows. */
export async function blankIcons(page: Page): Promise<{ blank: string[]; icons: number }> {
  const { images, squeezed } = await page.evaluate(iconImagesOf, largestIconPx);
  // Drawn on a page of its own: the interface's content policy loads no images from data addresses.
  const scratch = await page.context().newPage();
  try {
    const blank = await scratch.evaluate(blankOf, images);
    return { blank: [...squeezed.map((where) => `${where} (squeezed to no size)`), ...blank], icons: images.length };
  } finally {
    await scratch.close();
  }
}
