// The chart toolbar's indicator menu: a filter box above the catalogue grouped by category. Choosing an entry
// only reports its id; the chart host opens the parameter dialog.
import { Fragment, useEffect, useMemo, useState, type ReactElement } from 'react';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../frame';
import { CHART_UI } from '../chart/chartConstants';
import { filterIndicatorGroups, groupIndicatorsByCategory } from './indicatorCatalog';

/** The typed text becomes the applied filter this long after the last change. */
export const INDICATOR_FILTER_DELAY_MS = 220;

export interface IndicatorMenuProps {
  children: ReactElement;
  onSelectIndicator: (indicatorId: string) => void;
}

export function IndicatorMenu({ children, onSelectIndicator }: IndicatorMenuProps) {
  // The typed text lives here, not in the panel, so it is still there when the menu opens again.
  const [typed, setTyped] = useState('');
  const [applied, setApplied] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setApplied(typed), INDICATOR_FILTER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);
  const groups = useMemo(() => filterIndicatorGroups(groupIndicatorsByCategory(), applied), [applied]);

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>{children}</DropdownMenuTrigger>
      <DropdownMenuContent
        align="start"
        sideOffset={CHART_UI.dropdownSideOffset}
        minWidth={Math.max(200, CHART_UI.dropdownMinWidth)}
        className="max-h-[40vh] overflow-y-auto"
      >
        <div className="p-1.5">
          <input
            type="text"
            value={typed}
            placeholder="Filter indicators..."
            aria-label="Filter indicators"
            className="h-[30px] w-full rounded border border-[var(--color-border)] bg-transparent px-2 text-xs text-[var(--color-text-primary)]"
            onChange={(event) => setTyped(event.target.value)}
          />
        </div>
        {groups.length === 0 ? (
          <div className="px-3 py-2 text-xs text-[var(--color-text-tertiary)]">No indicators found.</div>
        ) : (
          groups.map((group, index) => (
            <Fragment key={group.category}>
              {index > 0 && <DropdownMenuSeparator />}
              <DropdownMenuLabel>{group.label}</DropdownMenuLabel>
              {group.items.map((definition) => (
                <DropdownMenuItem key={definition.id} onSelect={() => onSelectIndicator(definition.id)}>
                  <span className="flex flex-col items-start">
                    <span className="text-[13px] text-[var(--color-text-primary)]">{definition.name}</span>
                    <span className="text-[11px] tabular-nums text-[var(--color-text-tertiary)]">
                      {definition.shortName}
                    </span>
                  </span>
                </DropdownMenuItem>
              ))}
            </Fragment>
          ))
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
