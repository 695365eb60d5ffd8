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

interface DecodedPicture {
  source: CanvasImageSource;
  width: number;
  height: number;
  release(): void;
}

function decodeImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The picture could not be decoded.'));
    image.src = src;
  });
}

/**
 * Decodes the file without a detour through a data URL (a 12-megapixel photo would be encoded to base64
 * and parsed back first): as an image bitmap, decoded off the page's thread, where the web view has them;
 * else as an image through an object URL.
 */
async function decodePicture(file: Blob): Promise<DecodedPicture> {
  if (typeof createImageBitmap === 'function') {
    const bitmap = await createImageBitmap(file);
    return { source: bitmap, width: bitmap.width, height: bitmap.height, release: () => bitmap.close() };
  }
  const url = URL.createObjectURL(file);
  try {
    const image = await decodeImage(url);
    return { source: image, width: image.naturalWidth, height: image.naturalHeight, release: () => undefined };
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The picture at the target size, scaled with high quality off the page's thread where the web view can. */
async function scaledPicture(picture: DecodedPicture, width: number, height: number): Promise<DecodedPicture> {
  const same = width === picture.width && height === picture.height;
  if (same || typeof ImageBitmap === 'undefined' || !(picture.source instanceof ImageBitmap)) return picture;
  const bitmap = await createImageBitmap(picture.source, {
    resizeWidth: width,
    resizeHeight: height,
    resizeQuality: 'high',
  });
  return { source: bitmap, width, height, release: () => bitmap.close() };
}

/** Rejects when the file cannot be read or decoded. */
export async function downscaleAvatarImage(file: Blob, options: DownscaleOptions = {}): Promise<string> {
  const { maxWidth = 200, maxHeight = 200, quality = 0.7 } = options;
  const picture = await decodePicture(file);
  let drawn: DecodedPicture = picture;
  try {
    const size = avatarTargetSize(picture.width, picture.height, maxWidth, maxHeight);
    drawn = await scaledPicture(picture, size.width, size.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) throw new Error('No 2D canvas is available.');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(drawn.source, 0, 0, size.width, size.height);
    const pixels = context.getImageData(0, 0, size.width, size.height).data;
    return hasTranslucentPixel(pixels) ? canvas.toDataURL('image/png') : canvas.toDataURL('image/jpeg', quality);
  } finally {
    if (drawn !== picture) drawn.release();
    picture.release();
  }
}
