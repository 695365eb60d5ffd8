import { ExportSquare, TickCircle } from '../ui/icons';
import { createPortal } from 'react-dom';
import { menuPanelPosition, type AppMenuItem } from './appMenus';

export interface MenuDropdownProps<T extends AppMenuItem = AppMenuItem> {
  items?: T[];
  onItemClick(item: T): void;
  onClose(): void;
  anchorRect?: { left: number; bottom: number } | null;
}

/**
 * The panel of one open menu, rendered into the document body over a transparent backdrop that closes it
 * on any click outside the panel. It has no keyboard handling of its own.
 */
export function MenuDropdown<T extends AppMenuItem>({ items, onItemClick, onClose, anchorRect }: MenuDropdownProps<T>) {
  const { left, top } = menuPanelPosition(anchorRect, window.innerWidth);
  return createPortal(
    <>
      <div data-no-drag="" className="fixed inset-0" style={{ zIndex: 9998 }} onClick={onClose} />
      <div
        role="menu"
        data-no-drag=""
        className="fixed min-w-[200px] rounded-md border border-[var(--color-border-medium)] bg-[var(--color-menu-bar-bg)] p-1 shadow-lg backdrop-blur-[12px]"
        style={{ left, top, zIndex: 9999 }}
      >
        {(items ?? []).map((item, index) =>
          item.divider ? (
            <div key={`divider-${index}`} role="separator" className="mx-2 my-1 h-px bg-[var(--color-border-subtle)]" />
          ) : (
            <button
              key={`${item.action ?? ''}-${item.label ?? ''}-${index}`}
              type="button"
              role="menuitem"
              title={typeof item.title === 'string' ? item.title : undefined}
              aria-current={item.selected ? 'true' : undefined}
              className="mb-1 flex w-full items-center justify-between gap-3 rounded border-0 bg-transparent px-2 py-1.5 text-left font-normal text-[var(--color-text-primary)] hover:bg-[var(--color-bg-hover)]"
              onClick={() => onItemClick(item)}
            >
              <span className="flex min-w-0 items-center gap-2">
                {item.showSelectionIndicator ? (
                  <span className="inline-flex w-4 shrink-0 justify-center text-[var(--color-lime)]">
                    {item.selected ? <TickCircle size={14} variant="Linear" color="currentColor" /> : null}
                  </span>
                ) : null}
                <span className="whitespace-nowrap text-xs">{item.label}</span>
              </span>
              {item.shortcut || item.external ? (
                <span className="flex items-center gap-2 text-[var(--color-text-tertiary)]">
                  {item.shortcut ? <span className="font-mono text-xs">{item.shortcut}</span> : null}
                  {item.external ? <ExportSquare size={14} variant="Linear" color="currentColor" /> : null}
                </span>
              ) : null}
            </button>
          ),
        )}
      </div>
    </>,
    document.body,
  );
}
