// The editor's look: the offered themes and font sizes, and the choice kept in the web view's storage.

import type { Extension } from '@codemirror/state';
import {
  dracula,
  githubDark,
  githubLight,
  gruvboxDark,
  materialDark,
  materialLight,
  monokai,
  nord,
  solarizedDark,
  solarizedLight,
  tokyoNight,
  vscodeDarkInit,
  vscodeLight,
} from '@uiw/codemirror-themes-all';
import { tokenDeclarations } from '../../frame';

export const editorThemeOptions = [
  { id: 'light', label: 'Default Light' },
  { id: 'dark', label: 'Default Dark' },
  { id: 'vscodeLight', label: 'VS Code Light' },
  { id: 'vscodeDark', label: 'VS Code Dark' },
  { id: 'githubLight', label: 'GitHub Light' },
  { id: 'githubDark', label: 'GitHub Dark' },
  { id: 'dracula', label: 'Dracula' },
  { id: 'monokai', label: 'Monokai' },
  { id: 'nord', label: 'Nord' },
  { id: 'solarizedLight', label: 'Solarized Light' },
  { id: 'solarizedDark', label: 'Solarized Dark' },
  { id: 'tokyoNight', label: 'Tokyo Night' },
  { id: 'gruvboxDark', label: 'Gruvbox Dark' },
  { id: 'materialLight', label: 'Material Light' },
  { id: 'materialDark', label: 'Material Dark' },
] as const;

export type EditorThemeId = (typeof editorThemeOptions)[number]['id'];

export const DEFAULT_EDITOR_THEME_ID: EditorThemeId = 'vscodeDark';
export const DEFAULT_EDITOR_FONT_SIZE = 14;

export const editorFontSizeOptions = [11, 12, 13, 14, 15, 16, 18, 20, 22].map((px) => ({ px, label: `${px} px` }));

export const EDITOR_THEME_KEY = 'orvantelix-ide-editor-theme';
export const EDITOR_FONT_SIZE_KEY = 'orvantelix-ide-editor-font-size-px';

/**
 * VS Code Dark, the default look, on the interface's dark page surface instead of its own neutral grey, so the
 * editor reads as part of the IDE around it; its text colours are the collection's. It draws light text, so it
 * keeps the dark surface in either theme of the interface.
 */
const darkPageSurface = tokenDeclarations('dark')['--color-bg-primary'];
const vscodeDark = vscodeDarkInit({
  settings: { background: darkPageSurface, gutterBackground: darkPageSurface },
});

const collectionThemes: Record<Exclude<EditorThemeId, 'light' | 'dark'>, Extension> = {
  vscodeLight,
  vscodeDark,
  githubLight,
  githubDark,
  dracula,
  monokai,
  nord,
  solarizedLight,
  solarizedDark,
  tokyoNight,
  gruvboxDark,
  materialLight,
  materialDark,
};

export function isEditorThemeId(value: unknown): value is EditorThemeId {
  return editorThemeOptions.some((option) => option.id === value);
}

/** The editor's theme for an id: the wrapper's own light and dark looks, else the collection's theme. */
export function editorThemeExtension(id: unknown): 'light' | 'dark' | Extension {
  if (!isEditorThemeId(id)) return vscodeDark;
  return id === 'light' || id === 'dark' ? id : collectionThemes[id];
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The choice stays in effect for this page's lifetime.
  }
}

export function readEditorThemeId(): EditorThemeId {
  const stored = readStored(EDITOR_THEME_KEY);
  return isEditorThemeId(stored) ? stored : DEFAULT_EDITOR_THEME_ID;
}

/** The stored size when it is one of the offered sizes written as a plain number ("14px" is not). */
export function readEditorFontSizePx(): number {
  const stored = readStored(EDITOR_FONT_SIZE_KEY);
  if (stored === null || stored.trim() === '') return DEFAULT_EDITOR_FONT_SIZE;
  const px = Number(stored);
  return editorFontSizeOptions.some((option) => option.px === px) ? px : DEFAULT_EDITOR_FONT_SIZE;
}

export const writeEditorThemeId = (id: string): void => writeStored(EDITOR_THEME_KEY, id);
export const writeEditorFontSizePx = (px: number): void => writeStored(EDITOR_FONT_SIZE_KEY, String(px));
