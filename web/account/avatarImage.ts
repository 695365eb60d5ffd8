// Reduces a picture for the avatar upload: at most 200 x 200 px, PNG when any pixel is not fully opaque,
// else JPEG. Self-contained (browser APIs only), so that it can be measured on its own in a browser.

export interface DownscaleOptions {
  maxWidth?: number;
  maxHeight?: number;
  quality?: number;
}

/**
 * The drawn size: the longer side brought to its limit when it exceeds it (the width only when it is the
 * strictly longer side), the other side in proportion, rounded halves up; never enlarged.
 */
export function avatarTargetSize(
  width: number,
  height: number,
  maxWidth = 200,
  maxHeight = 200,
): { width: number; height: number } {
  if (width > height && width > maxWidth) return { width: maxWidth, height: Math.round((height * maxWidth) / width) };
  if (height > maxHeight) return { width: Math.round((width * maxHeight) / height), height: maxHeight };
  return { width, height };
}

/** True when any pixel of the RGBA bytes has an alpha below 255. */
export function hasTranslucentPixel(rgba: Uint8ClampedArray): boolean {
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i]! < 255) return true;
  return false;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The picture could not be read.'));
    reader.readAsDataURL(file);
  });
}

function decodeImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The picture could not be decoded.'));
    image.src = src;
  });
}

export async function downscaleAvatarImage(file: Blob, options: DownscaleOptions = {}): Promise<string> {
  const { maxWidth = 200, maxHeight = 200, quality = 0.7 } = options;
  const image = await decodeImage(await readAsDataUrl(file));
  const size = avatarTargetSize(image.naturalWidth, image.naturalHeight, maxWidth, maxHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('No 2D canvas is available.');
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, size.width, size.height);
  const pixels = context.getImageData(0, 0, size.width, size.height).data;
  return hasTranslucentPixel(pixels) ? canvas.toDataURL('image/png') : canvas.toDataURL('image/jpeg', quality);
}
