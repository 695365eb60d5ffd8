// The list of workspace files offered after an "@" in the message box. It never takes the focus from the text
// box: the composer drives the highlight with the arrow keys, the pointer moves it, a click picks a row.

import { useEffect, useId, useRef } from 'react';
import { joinClassNames } from '../../frame';
import { filterMentionOptions, type FileMentionOption } from '../core/mentions';

export interface MentionMenuProps {
  open: boolean;
  options: readonly FileMentionOption[];
  query: string;
  highlightIndex: number;
  onHighlightChange: (index: number) => void;
  onSelect: (path: string) => void;
  /** The id of the list box, for the text box that controls it. */
  id?: string;
}

export function MentionMenu({ open, options, query, highlightIndex, onHighlightChange, onSelect, id }: MentionMenuProps) {
  const rows = open ? filterMentionOptions(options, query) : [];
  const ownId = useId();
  const listId = id ?? ownId;
  const listRef = useRef<HTMLDivElement>(null);

  // A highlight beyond the rows moves to the last one.
  useEffect(() => {
    if (open && rows.length > 0 && highlightIndex >= rows.length) onHighlightChange(Math.max(0, rows.length - 1));
  }, [open, rows.length, highlightIndex, onHighlightChange]);

  useEffect(() => {
    if (!open) return;
    const row = listRef.current?.querySelector<HTMLElement>(`[data-row="${highlightIndex}"]`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [open, highlightIndex, rows.length]);

  if (!open) return null;
  const activeId = rows.length > 0 ? `${listId}-row-${Math.min(highlightIndex, rows.length - 1)}` : undefined;
  return (
    <div className="absolute bottom-full left-0 right-0 z-50 mb-1 rounded-md border border-border-standard bg-bg-elevated p-1 shadow-lg">
      <div className="px-2 py-1 text-[11px] font-semibold uppercase tracking-wide text-text-tertiary" aria-hidden="true">
        Reference file
      </div>
      <div
        ref={listRef}
        id={listId}
        role="listbox"
        aria-label="Reference a workspace file"
        aria-activedescendant={activeId}
        className="max-h-[10rem] overflow-y-auto"
      >
        {rows.length === 0 ? (
          <div className="px-2 py-1.5 text-xs text-text-tertiary">No matching files</div>
        ) : (
          rows.map((row, index) => {
            const selected = index === highlightIndex;
            return (
              <button
                key={`${row.tabId}-${row.path}`}
                id={`${listId}-row-${index}`}
                data-row={index}
                type="button"
                role="option"
                aria-selected={selected}
                tabIndex={-1}
                className={joinClassNames(
                  'flex w-full flex-col items-start rounded-sm px-2 py-1 text-left text-xs',
                  selected ? 'bg-bg-lime-strong text-text-primary' : 'text-text-secondary hover:bg-bg-hover',
                )}
                onMouseDown={(event) => event.preventDefault()}
                onMouseEnter={() => onHighlightChange(index)}
                onClick={() => onSelect(row.path)}
              >
                <span className="w-full truncate font-mono">{row.path}</span>
                {row.folderLabel && <span className="text-[11px] text-text-tertiary">{row.folderLabel}</span>}
              </button>
            );
          })
        )}
      </div>
    </div>
  );
}
