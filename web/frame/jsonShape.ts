// Type guards for values parsed from JSON or received from outside.

/** Any non-null object, arrays included. */
export function isObjectLike(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/** A JSON object: non-null and not an array. */
export function isObject(value: unknown): value is Record<string, unknown> {
  return isObjectLike(value) && !Array.isArray(value);
}

/** A text with at least one character. */
export function isFilledString(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}
