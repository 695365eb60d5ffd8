// The IDE menu bar's menus.

import type { AppMenuItem } from '../../frame';
import { editorFontSizeOptions, editorThemeOptions } from './editorPrefs';

export interface IdeMenuItem extends AppMenuItem {
  themeId?: string;
  fontSizePx?: number;
}

export const ideFileMenu: readonly IdeMenuItem[] = [
  { label: 'Export', action: 'export_orvantelix' },
  { label: 'Import...', action: 'import_orvantelix_py' },
  { label: 'Save As...', action: 'save_as' },
];

export const ideEditMenu: readonly IdeMenuItem[] = [
  { label: 'Undo', action: 'edit_undo', shortcut: 'Ctrl+Z' },
  { label: 'Redo', action: 'edit_redo', shortcut: 'Ctrl+Y' },
  { divider: true },
  { label: 'Cut', action: 'edit_cut', shortcut: 'Ctrl+X' },
  { label: 'Copy', action: 'edit_copy', shortcut: 'Ctrl+C' },
  { label: 'Paste', action: 'edit_paste', shortcut: 'Ctrl+V' },
  { divider: true },
  { label: 'Format Document', action: 'format_document', shortcut: 'Shift+Alt+F' },
  { divider: true },
  { label: 'Find', action: 'edit_find', shortcut: 'Ctrl+F' },
  { label: 'Replace', action: 'edit_replace', shortcut: 'Ctrl+H' },
];

export function ideThemeMenu(selectedId: string): IdeMenuItem[] {
  return editorThemeOptions.map((option) => ({
    label: option.label,
    action: 'ide_editor_theme',
    themeId: option.id,
    showSelectionIndicator: true,
    selected: option.id === selectedId,
  }));
}

export function ideFontSizeMenu(selectedPx: number): IdeMenuItem[] {
  return editorFontSizeOptions.map((option) => ({
    label: option.label,
    action: 'ide_editor_font_size',
    fontSizePx: option.px,
    showSelectionIndicator: true,
    selected: option.px === selectedPx,
  }));
}
