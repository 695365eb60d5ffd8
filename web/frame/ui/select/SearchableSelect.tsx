import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { useControllable } from '../form/useControllable';
import { SelectItemContent, type SelectItem } from './SelectItemContent';
import { Chevron, SearchBox, SelectField, VirtualOptionList, virtualListHeight } from './SelectParts';
import { filterSelectItems, moveOptionFocus, searchDelayMs, useDebouncedValue, useDismiss } from './selectHooks';
import { SelectStyles, type SelectSize } from './SelectStyles';

export interface SearchableSelectProps {
  items: SelectItem[];
  value?: string;
  defaultValue?: string;
  onValueChange?: (id: string) => void;
  placeholder?: string;
  searchPlaceholder?: string;
  label?: ReactNode;
  required?: boolean;
  hint?: ReactNode;
  error?: ReactNode;
  size?: SelectSize;
  disabled?: boolean;
  className?: string;
}

export const noResultsText = 'No results found';

/** A select with a search field over a windowed list, for long lists. */
export function SearchableSelect({
  items,
  value,
  defaultValue = '',
  onValueChange,
  placeholder = 'Select an option',
  searchPlaceholder = 'Search...',
  label,
  required,
  hint,
  error,
  size = 'md',
  disabled = false,
  className,
}: SearchableSelectProps) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [settledQuery, settleQuery] = useDebouncedValue(query, searchDelayMs);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const ids = { label: useId(), message: useId() };
  const chosen = items.find((item) => item.id === current);
  const matches = open ? filterSelectItems(items, settledQuery) : [];
  const known = Object.hasOwn(SelectStyles.sizes, size) ? size : 'md';

  useEffect(() => {
    if (open) searchRef.current?.focus();
  }, [open]);

  const close = (refocus = false) => {
    setOpen(false);
    setQuery('');
    settleQuery('');
    if (refocus) triggerRef.current?.focus();
  };
  useDismiss(open, () => close(panelRef.current?.contains(document.activeElement) ?? false), [rootRef]);

  const choose = (item: SelectItem) => {
    setCurrent(item.id);
    close(true);
  };

  return (
    <SelectField
      rootRef={rootRef}
      label={label}
      labelId={ids.label}
      required={required}
      hint={hint}
      error={error}
      messageId={ids.message}
      className={className}
    >
      <button
        ref={triggerRef}
        type="button"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-invalid={error ? true : undefined}
        aria-describedby={error || hint ? ids.message : undefined}
        onClick={() => (open ? close() : setOpen(true))}
        className={joinClassNames(
          SelectStyles.trigger,
          SelectStyles.sizes[known],
          open && SelectStyles.triggerOpen,
          Boolean(error) && SelectStyles.triggerError,
        )}
      >
        <span className={SelectStyles.triggerContent}>
          {chosen ? <SelectItemContent item={chosen} /> : <span className={SelectStyles.placeholder}>{placeholder}</span>}
        </span>
        <Chevron open={open} size={known} />
      </button>
      {open && (
        <div ref={panelRef} className={joinClassNames(SelectStyles.panel, SelectStyles.panelInline)}>
          <SearchBox
            value={query}
            placeholder={searchPlaceholder}
            onChange={setQuery}
            inputRef={searchRef}
            onArrowDown={() => {
              const listbox = panelRef.current?.querySelector<HTMLElement>('[role="listbox"]');
              if (listbox) moveOptionFocus(listbox, null, 1);
            }}
          />
          {matches.length === 0 ? (
            <div className={SelectStyles.empty}>{noResultsText}</div>
          ) : (
            <VirtualOptionList
              items={matches}
              isSelected={(id) => id === current}
              onChoose={choose}
              height={virtualListHeight}
              labelledBy={label ? ids.label : undefined}
            />
          )}
        </div>
      )}
    </SelectField>
  );
}
