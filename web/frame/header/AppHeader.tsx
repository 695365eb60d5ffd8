import { Refresh } from '../ui/icons';
import { MemoryChip } from '../memory/MemoryChip';
import { Button } from '../ui';
import { AppMenuBar } from './AppMenuBar';
import { WindowControls } from './WindowControls';
import '../layout/layout.css';

/**
 * The window's own title bar: logo and menus, the memory chip with the reload button in the centre, and
 * the window buttons. Its empty parts are where the user drags the window.
 */
export function AppHeader({ showMenu = true }: { showMenu?: boolean }) {
  return (
    <header
      data-drag-region=""
      className="relative flex h-[52px] shrink-0 select-none items-center bg-[var(--color-border-subtle)] pl-2"
    >
      <div className="flex min-w-0 flex-1 items-center gap-2 pr-[132px]">
        <img src="/images/orvantelix_o.png" alt="Orvantelix" draggable={false} className="h-8 w-8 shrink-0" />
        {showMenu ? (
          <div className="min-w-0 max-w-[calc(50%-100px)] overflow-hidden">
            <AppMenuBar />
          </div>
        ) : null}
      </div>
      <div
        data-no-drag=""
        className="pointer-events-none absolute inset-y-0 left-1/2 z-10 flex -translate-x-1/2 items-center"
      >
        <div className="pointer-events-auto flex h-8 items-center overflow-hidden rounded border border-[var(--color-bg-elevated)] bg-[var(--color-bg-card)]">
          <MemoryChip />
          <span aria-hidden="true" className="h-[18px] w-px bg-[var(--color-border-standard)]" />
          <Button
            variant="ghost"
            size="xs"
            iconOnly
            icon={<Refresh size={16} variant="Linear" color="currentColor" />}
            label="Refresh"
            aria-label="Refresh app"
            className="!h-8 !w-8 !rounded-none"
            onClick={() => window.location.reload()}
          />
        </div>
      </div>
      <WindowControls />
    </header>
  );
}
