// The app menu's table and the placement of an open menu panel.

import { siteUrl } from '../appConstants';

export interface AppMenuItem {
  label?: string;
  action?: string;
  shortcut?: string;
  external?: boolean;
  title?: string;
  divider?: boolean;
  /** The entry is the current choice (menus of the IDE). */
  selected?: boolean;
  /** The entry keeps a column for the check mark (menus of the IDE). */
  showSelectionIndicator?: boolean;
  [field: string]: unknown;
}

function siteDomain(): string {
  try {
    return new URL(siteUrl).host;
  } catch {
    return siteUrl;
  }
}

export const appMenus: ReadonlyArray<readonly [string, readonly AppMenuItem[]]> = [
  [
    'File',
    [
      { label: 'Export Config...', action: 'export_config' },
      { label: 'Import Config...', action: 'import_config' },
    ],
  ],
  [
    'Help',
    [
      { label: 'Support & FAQ', action: 'support' },
      { divider: true },
      {
        label: 'Documentation',
        action: 'documentation',
        external: true,
        title: `Opens in your browser (${siteDomain()})`,
      },
      { divider: true },
      { label: 'Check for Updates...', action: 'notifications' },
      { label: 'About', action: 'about' },
    ],
  ],
  ['Account', [{ label: 'Logout', action: 'logout', shortcut: 'Ctrl+L' }]],
];

/** The menus shown: all of them signed in, only "Help" otherwise. */
export function visibleMenus(isAuthenticated: boolean | undefined) {
  return isAuthenticated === true ? appMenus : appMenus.filter(([title]) => title === 'Help');
}

/** The assumed width of a panel plus its margin to the window's edge. */
const panelSpan = 228;

/** Where an open menu panel stands, from its title button's rectangle (or none). */
export function menuPanelPosition(
  anchor: { left: number; bottom: number } | null | undefined,
  viewportWidth: number,
): { left: number; top: number } {
  const anchorLeft = anchor ? anchor.left : 8;
  return {
    left: Math.max(8, Math.min(anchorLeft, Math.max(8, viewportWidth - panelSpan))),
    top: (anchor ? anchor.bottom : 0) + 4,
  };
}
