export type ClassNamePart = string | false | null | undefined | 0;

/** Joins the class names that are set (drops empty texts, false, null and absent ones) with one blank. */
export function joinClassNames(...parts: ClassNamePart[]): string {
  return parts.filter(Boolean).join(' ');
}
