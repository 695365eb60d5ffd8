// The IDE's own menu bar under the view switch: File, Edit, Theme, Font Size, Packages and the Disclaimer button.

import { useRef, useState } from 'react';
import { Button, MenuDropdown } from '../../frame';
import { IdePackagesMenuEntry } from '../packages/IdePackagesMenuEntry';
import { exportActiveFile, importPythonFile } from './bridges';
import { ideEditMenu, ideFileMenu, ideFontSizeMenu, ideThemeMenu, type IdeMenuItem } from './ideMenus';

export interface IdeMenuBarProps {
  editorThemeId: string;
  editorFontSizePx: number;
  onFormatDocument?(): void;
  onEditUndo?(): void;
  onEditRedo?(): void;
  onEditCut?(): void;
  onEditCopy?(): void;
  onEditPaste?(): void;
  onEditFind?(): void;
  onEditReplace?(): void;
  onEditorThemeChange?(themeId: string): void;
  onEditorFontSizeChange?(px: number): void;
  onSaveAs?(): void;
  onDisclaimerClick?(): void;
}

type MenuName = 'File' | 'Edit' | 'Theme' | 'Font Size';
const menuNames: readonly MenuName[] = ['File', 'Edit', 'Theme', 'Font Size'];

/** What choosing an item does; a missing callback does nothing. */
export function runIdeMenuItem(item: IdeMenuItem, props: IdeMenuBarProps): void {
  switch (item.action) {
    case 'export_orvantelix':
      void exportActiveFile();
      break;
    case 'import_orvantelix_py':
      void importPythonFile();
      break;
    case 'save_as':
      props.onSaveAs?.();
      break;
    case 'format_document':
      props.onFormatDocument?.();
      break;
    case 'ide_editor_theme':
      if (typeof item.themeId === 'string') props.onEditorThemeChange?.(item.themeId);
      break;
    case 'ide_editor_font_size':
      if (typeof item.fontSizePx === 'number') props.onEditorFontSizeChange?.(item.fontSizePx);
      break;
    case 'edit_undo':
      props.onEditUndo?.();
      break;
    case 'edit_redo':
      props.onEditRedo?.();
      break;
    case 'edit_cut':
      props.onEditCut?.();
      break;
    case 'edit_copy':
      props.onEditCopy?.();
      break;
    case 'edit_paste':
      props.onEditPaste?.();
      break;
    case 'edit_find':
      props.onEditFind?.();
      break;
    case 'edit_replace':
      props.onEditReplace?.();
      break;
    default:
      break;
  }
}

export function IdeMenuBar(props: IdeMenuBarProps) {
  const { editorThemeId, editorFontSizePx, onDisclaimerClick } = props;
  const [open, setOpen] = useState<{ name: MenuName; anchor: DOMRect } | null>(null);
  const buttons = useRef<Partial<Record<MenuName, HTMLButtonElement | null>>>({});

  const itemsOf = (name: MenuName): IdeMenuItem[] => {
    if (name === 'File') return [...ideFileMenu];
    if (name === 'Edit') return [...ideEditMenu];
    if (name === 'Theme') return ideThemeMenu(editorThemeId);
    return ideFontSizeMenu(editorFontSizePx);
  };

  const toggle = (name: MenuName) => {
    const anchor = buttons.current[name]?.getBoundingClientRect();
    setOpen((current) => (current?.name === name || anchor === undefined ? null : { name, anchor }));
  };

  return (
    <div className="flex min-w-0 shrink-0 flex-wrap items-center justify-between gap-2 border-b border-[var(--color-border-subtle)] px-2 py-0.5">
      <div role="menubar" aria-label="IDE menu" className="flex flex-wrap items-center gap-1">
        {menuNames.map((name) => (
          <Button
            key={name}
            ref={(element) => {
              buttons.current[name] = element;
            }}
            size="xs"
            variant="tertiary"
            aria-haspopup="menu"
            aria-expanded={open?.name === name}
            onClick={() => toggle(name)}
          >
            {name}
          </Button>
        ))}
        <IdePackagesMenuEntry />
      </div>
      {onDisclaimerClick ? (
        <Button size="xs" variant="accent" className="ml-auto" onClick={onDisclaimerClick}>
          Disclaimer
        </Button>
      ) : null}
      {open !== null ? (
        <MenuDropdown<IdeMenuItem>
          items={itemsOf(open.name)}
          anchorRect={open.anchor}
          onItemClick={(item) => {
            runIdeMenuItem(item, props);
            setOpen(null);
          }}
          onClose={() => setOpen(null)}
        />
      ) : null}
    </div>
  );
}
