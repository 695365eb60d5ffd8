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

function decodeImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The picture could not be decoded.'));
    image.src = src;
  });
}

/**
 * Rejects when the file cannot be read or decoded. The file is decoded through an object URL rather than a
 * data URL: a 12-megapixel photo would otherwise be encoded to base64 and parsed back first. Drawn straight
 * at the target size, the web view can decode a JPEG at a reduced scale.
 */
export async function downscaleAvatarImage(file: Blob, options: DownscaleOptions = {}): Promise<string> {
  const { maxWidth = 200, maxHeight = 200, quality = 0.7 } = options;
  const url = URL.createObjectURL(file);
  try {
    const image = await decodeImage(url);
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
  } finally {
    URL.revokeObjectURL(url);
  }
}
