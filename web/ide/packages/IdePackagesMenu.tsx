// The Packages dropdown of the IDE menu bar: "Add Package" and the installed packages, each with its remove
// button. It only asks; the menu bar opens the dialogs that install and remove.

import { CloseCircle, Folder } from '../../frame';
import { createPortal } from 'react-dom';
import { useOrvantelixIdePackages } from './OrvantelixIdePackagesProvider';

export interface PackageChoice {
  name: string;
  version: string;
}

export interface IdePackagesMenuProps {
  anchorRect: DOMRect | null;
  onClose(): void;
  onRequestAddPackage(): void;
  onRequestRemovePackage(pkg: PackageChoice): void;
}

const MENU_MIN_WIDTH_PX = 220;
const EDGE_PX = 8;
const GAP_PX = 4;

/** Where the menu goes: under the anchor, kept inside the window (never left of 8 px). */
export function packagesMenuPosition(anchor: DOMRect | null, windowWidth: number): { left: number; top: number } {
  if (anchor === null) return { left: EDGE_PX, top: GAP_PX };
  const left = Math.max(EDGE_PX, Math.min(anchor.left, windowWidth - MENU_MIN_WIDTH_PX - EDGE_PX));
  return { left, top: anchor.bottom + GAP_PX };
}

export function IdePackagesMenu({ anchorRect, onClose, onRequestAddPackage, onRequestRemovePackage }: IdePackagesMenuProps) {
  const { packages } = useOrvantelixIdePackages();
  const { left, top } = packagesMenuPosition(anchorRect, window.innerWidth);
  return createPortal(
    <>
      <div className="fixed inset-0 z-[900]" data-testid="packages-menu-backdrop" onClick={onClose} />
      <div
        role="menu"
        aria-label="Packages"
        className="fixed z-[901] flex min-w-[220px] flex-col rounded-sm border border-border-standard bg-bg-card py-1 text-[13px] shadow-[var(--shadow-card)]"
        // Long names are cut rather than pushing the menu past the window's right edge.
        style={{ left, top, maxWidth: Math.max(MENU_MIN_WIDTH_PX, window.innerWidth - left - EDGE_PX) }}
      >
        <button
          type="button"
          role="menuitem"
          className="px-3 py-1.5 text-left text-text-primary hover:bg-bg-elevated"
          onClick={onRequestAddPackage}
        >
          Add Package
        </button>
        {packages.length > 0 ? (
          <>
            <div role="separator" className="my-1 h-px bg-border-subtle" />
            <ul aria-label="Installed packages" className="max-h-[14rem] overflow-y-auto">
              {packages.map(({ name, version }) => (
                <li
                  key={name}
                  title={version === '' ? name : `${name} ${version}`}
                  className="flex min-w-0 items-center gap-2 px-3 py-1 text-text-primary hover:bg-bg-elevated"
                >
                  <Folder size={14} color="currentColor" className="shrink-0 text-text-tertiary" />
                  <span className="min-w-0 truncate font-mono">{name}</span>
                  {version !== '' ? <span className="shrink-0 text-[11px] text-text-tertiary">{version}</span> : null}
                  <button
                    type="button"
                    aria-label={`Remove ${name}`}
                    title={`Remove ${name}`}
                    className="ml-auto shrink-0 rounded-sm p-0.5 text-text-tertiary hover:text-error"
                    onClick={(event) => {
                      event.stopPropagation();
                      onRequestRemovePackage({ name, version });
                    }}
                  >
                    <CloseCircle size={14} color="currentColor" />
                  </button>
                </li>
              ))}
            </ul>
          </>
        ) : null}
      </div>
    </>,
    document.body,
  );
}
