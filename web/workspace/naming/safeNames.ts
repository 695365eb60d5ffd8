// The names under which workspace files and folders are written to disk.

const unsafeFileChars = /[/:*?"<>|]/g;
const unsafeFolderChars = /[/\\:*?"<>|\s]/g;
// A data file saved under a strategy's default extension keeps the name it was meant to have.
const dataFileWithPy = /\.(json|txt|md|yaml|yml|csv|toml)\.py$/i;

/** The file name on disk of a tab's title: its last path part, without characters file systems refuse. */
export function safeFileName(title: unknown): string {
  const trimmed = typeof title === 'string' ? title.trim() : '';
  const slashed = trimmed.replace(/\\/g, '/');
  const last = slashed.slice(slashed.lastIndexOf('/') + 1);
  const name = last.replace(unsafeFileChars, '_').replace(/^\.+/, '');
  if (name === '') return 'untitled';
  return dataFileWithPy.test(name) ? name.slice(0, -3) : name;
}

/** The folder name on disk (and in module paths) of a workspace folder's name. */
export function safeFolderSegment(name: unknown): string {
  const text = name === undefined || name === null ? 'folder' : String(name);
  const safe = text.replace(unsafeFolderChars, '_').replace(/^\.+|\.+$/g, '');
  return (safe === '' ? 'folder' : safe).slice(0, 200);
}

/** The path with `extension` (dot included) added when its last component has none. */
export function withDefaultExtension(path: string, extension: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  return name.lastIndexOf('.') > 0 ? path : `${path}${extension}`;
}
