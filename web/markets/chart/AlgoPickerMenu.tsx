// The toolbar's algo picker: the runnable bundles of the workspace folder, listed again at every opening.
// Choosing one hands the entry to the chart's forward-run part, which opens its attach dialog.
import { useState, type ReactElement } from 'react';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  toastError,
} from '../../frame';
import { getWorkspaceRootPath, isDesktopShell, listWorkspaceBundles, type WorkspaceBundleEntry } from '../../ide';
import { CHART_UI } from './chartConstants';

export const ALGO_PICKER_TEXTS = {
  outsideShell: 'Available in the desktop app.',
  noFolder: 'Set a Orvantelix workspace folder (IDE sidebar) to list algos.',
  readFailed: 'Could not read the workspace folder.',
  readFailedShown: 'Could not load algos.',
  loading: 'Loading…',
  empty: 'No .morvex.json files in the workspace folder.',
  heading: 'Orvantelix algos',
} as const;

export interface AlgoPickerServices {
  isDesktopShell(): boolean;
  getWorkspaceRootPath(): string;
  listWorkspaceBundles(folder: string): Promise<WorkspaceBundleEntry[]>;
}

const shellServices: AlgoPickerServices = {
  isDesktopShell: () => isDesktopShell(),
  getWorkspaceRootPath: () => getWorkspaceRootPath(),
  listWorkspaceBundles: (folder) => listWorkspaceBundles(folder),
};

export interface AlgoPickerMenuProps {
  children: ReactElement;
  onSelectAlgo: (entry: WorkspaceBundleEntry) => void;
  services?: AlgoPickerServices;
}

export function AlgoPickerMenu({ children, onSelectAlgo, services = shellServices }: AlgoPickerMenuProps) {
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<WorkspaceBundleEntry[]>([]);
  const [hint, setHint] = useState('');
  const [loading, setLoading] = useState(false);

  const reload = async () => {
    setHint('');
    if (!services.isDesktopShell()) {
      setEntries([]);
      setHint(ALGO_PICKER_TEXTS.outsideShell);
      return;
    }
    const folder = services.getWorkspaceRootPath().trim();
    if (folder === '') {
      setEntries([]);
      setHint(ALGO_PICKER_TEXTS.noFolder);
      return;
    }
    setLoading(true);
    try {
      setEntries(await services.listWorkspaceBundles(folder));
    } catch (error) {
      console.warn('[AlgosMenu] list morvex files:', error);
      setEntries([]);
      setHint(ALGO_PICKER_TEXTS.readFailed);
      toastError(ALGO_PICKER_TEXTS.readFailed);
    } finally {
      setLoading(false);
    }
  };

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (next) void reload();
  };

  const disabledLine = (text: string) => (
    <DropdownMenuItem disabled>
      <span className="whitespace-normal text-xs text-[var(--color-text-tertiary)]">{text}</span>
    </DropdownMenuItem>
  );

  return (
    <DropdownMenu open={open} onOpenChange={onOpenChange}>
      <DropdownMenuTrigger asChild>{children}</DropdownMenuTrigger>
      <DropdownMenuContent
        align="start"
        sideOffset={CHART_UI.dropdownSideOffset}
        minWidth={220}
        className="max-h-[40vh] overflow-y-auto overscroll-contain"
      >
        <DropdownMenuLabel>{ALGO_PICKER_TEXTS.heading}</DropdownMenuLabel>
        <DropdownMenuSeparator />
        {loading ? (
          <DropdownMenuItem disabled>{ALGO_PICKER_TEXTS.loading}</DropdownMenuItem>
        ) : hint !== '' ? (
          disabledLine(hint === ALGO_PICKER_TEXTS.readFailed ? ALGO_PICKER_TEXTS.readFailedShown : hint)
        ) : entries.length === 0 ? (
          <DropdownMenuItem disabled>{ALGO_PICKER_TEXTS.empty}</DropdownMenuItem>
        ) : (
          entries.map((entry) => (
            <DropdownMenuItem key={entry.fullPath} onSelect={() => onSelectAlgo(entry)}>
              <span title={entry.fullPath} className="break-words text-left text-[13px] text-[var(--color-text-primary)]">
                {entry.label}
              </span>
            </DropdownMenuItem>
          ))
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
