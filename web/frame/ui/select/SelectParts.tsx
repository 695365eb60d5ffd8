import type { CSSProperties, HTMLAttributes, KeyboardEvent, MouseEventHandler, ReactNode, Ref } from 'react';
import { createPortal } from 'react-dom';
import { List, type RowComponentProps } from 'react-window';
import { joinClassNames } from '../classNames';
import { FieldLabel, FieldMessage } from '../form/FieldMessage';
import { ArrowDown2, SearchNormal1, TickCircle } from '../icons';
import { SelectItemContent, type SelectItem } from './SelectItemContent';
import { filterSelectItems, moveOptionFocus } from './selectHooks';
import { SelectStyles, type SelectSize } from './SelectStyles';

export interface SelectFieldProps {
  label?: ReactNode;
  labelId?: string;
  required?: boolean;
  hint?: ReactNode;
  error?: ReactNode;
  messageId?: string;
  className?: string;
  rootRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

/** The caption above a select, the control, and the error or hint below it. */
export function SelectField({
  label,
  labelId,
  required,
  hint,
  error,
  messageId,
  className,
  rootRef,
  children,
}: SelectFieldProps) {
  return (
    <div ref={rootRef} className={joinClassNames(SelectStyles.root, className)}>
      {label !== undefined && label !== null && <FieldLabel id={labelId} label={label} required={required} />}
      <div className={SelectStyles.anchor}>{children}</div>
      <FieldMessage id={messageId} error={error} hint={hint} />
    </div>
  );
}

/** What the three selects share of their properties. */
export interface SelectFieldOptions {
  label?: ReactNode;
  required?: boolean;
  hint?: ReactNode;
  error?: ReactNode;
  size?: SelectSize;
  disabled?: boolean;
  className?: string;
}

export function knownSize(size: string | undefined): SelectSize {
  return size !== undefined && Object.hasOwn(SelectStyles.sizes, size) ? (size as SelectSize) : 'md';
}

export interface SelectTriggerProps {
  id: string;
  buttonRef: Ref<HTMLButtonElement>;
  open: boolean;
  disabled: boolean;
  size: SelectSize;
  error?: ReactNode;
  describedBy?: string;
  labelledBy?: string;
  controls?: string;
  onClick: MouseEventHandler<HTMLButtonElement>;
  onKeyDown?: (event: KeyboardEvent<HTMLButtonElement>) => void;
  children: ReactNode;
}

/** The trigger button of the one-value selects: the chosen content or the placeholder, and the chevron. */
export function SelectTrigger({
  id,
  buttonRef,
  open,
  disabled,
  size,
  error,
  describedBy,
  labelledBy,
  controls,
  onClick,
  onKeyDown,
  children,
}: SelectTriggerProps) {
  return (
    <button
      ref={buttonRef}
      id={id}
      type="button"
      disabled={disabled}
      aria-haspopup="listbox"
      aria-expanded={open}
      aria-controls={controls}
      aria-labelledby={labelledBy}
      aria-invalid={error ? true : undefined}
      aria-describedby={describedBy}
      onClick={onClick}
      onKeyDown={onKeyDown}
      className={joinClassNames(
        SelectStyles.trigger,
        SelectStyles.sizes[size],
        open && SelectStyles.triggerOpen,
        Boolean(error) && SelectStyles.triggerError,
      )}
    >
      <span className={SelectStyles.triggerContent}>{children}</span>
      <Chevron open={open} size={size} />
    </button>
  );
}

/** The chosen item's content, or the placeholder (after its icon, if any). */
export function ChosenOrPlaceholder({
  chosen,
  placeholder,
  placeholderIcon,
}: {
  chosen?: SelectItem;
  placeholder: string;
  placeholderIcon?: ReactNode;
}) {
  return chosen ? (
    <SelectItemContent item={chosen} />
  ) : (
    <span className={SelectStyles.placeholder}>
      {placeholderIcon}
      {placeholder}
    </span>
  );
}

export function Chevron({ open, size }: { open: boolean; size: SelectSize }) {
  return (
    <span className={joinClassNames(SelectStyles.chevron, open && SelectStyles.chevronOpen)} aria-hidden="true">
      <ArrowDown2 size={size === 'sm' ? 14 : 16} color="currentColor" />
    </span>
  );
}

export interface OptionButtonProps {
  item: SelectItem;
  selected: boolean;
  onChoose: (item: SelectItem) => void;
  style?: CSSProperties;
}

/** One option: a button with the role "option", its selected state and, when chosen, the tick. */
export function OptionButton({ item, selected, onChoose, style }: OptionButtonProps) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      disabled={item.disabled}
      aria-disabled={item.disabled || undefined}
      style={style}
      className={joinClassNames(SelectStyles.option, selected && SelectStyles.optionSelected)}
      onClick={() => onChoose(item)}
    >
      <SelectItemContent item={item} />
      {selected && (
        <span className={SelectStyles.tick} aria-hidden="true">
          <TickCircle size={16} variant="Bulk" color="var(--color-lime)" />
        </span>
      )}
    </button>
  );
}

/** Arrow keys between options of a list box. */
export function onListboxKeyDown(event: KeyboardEvent<HTMLElement>) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  event.preventDefault();
  moveOptionFocus(event.currentTarget, document.activeElement, event.key === 'ArrowDown' ? 1 : -1);
}

export interface SearchBoxProps {
  value: string;
  placeholder: string;
  onChange: (text: string) => void;
  inputRef: Ref<HTMLInputElement>;
  /** Keeps presses and key strokes inside the box from reaching any other handler. */
  contain?: boolean;
  onArrowDown?: () => void;
}

export function SearchBox({ value, placeholder, onChange, inputRef, contain = false, onArrowDown }: SearchBoxProps) {
  return (
    <div
      className={SelectStyles.searchBox}
      onMouseDown={contain ? (event) => event.stopPropagation() : undefined}
      onKeyDown={(event) => {
        if (event.key === 'ArrowDown' && onArrowDown) {
          event.preventDefault();
          onArrowDown();
        }
        if (contain) event.stopPropagation();
      }}
    >
      <SearchNormal1 size={14} color="currentColor" aria-hidden="true" />
      <input
        ref={inputRef}
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        autoComplete="off"
        spellCheck={false}
        className={SelectStyles.searchInput}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}

export const noResultsText = 'No results found';

/** Height of one option row of the windowed lists, and rows drawn beyond the visible ones. */
export const virtualRowHeight = 40;
export const virtualOverscan = 12;
export const virtualListHeight = 220;

interface RowData {
  items: SelectItem[];
  isSelected: (id: string) => boolean;
  onChoose: (item: SelectItem) => void;
}

function VirtualRow({ index, style, items, isSelected, onChoose }: RowComponentProps<RowData>) {
  const item = items[index];
  if (!item) return null;
  return <OptionButton item={item} selected={isSelected(item.id)} onChoose={onChoose} style={style} />;
}

export interface VirtualOptionListProps extends RowData {
  height: number;
  multiselectable?: boolean;
  listboxId?: string;
  labelledBy?: string;
}

/** The windowed option list of the searchable selects: only the visible rows and the overscan exist. */
export function VirtualOptionList({
  items,
  isSelected,
  onChoose,
  height,
  multiselectable,
  listboxId,
  labelledBy,
}: VirtualOptionListProps) {
  const shown = Math.min(height, items.length * virtualRowHeight);
  return (
    <List
      id={listboxId}
      role="listbox"
      aria-multiselectable={multiselectable || undefined}
      aria-labelledby={labelledBy}
      className={SelectStyles.virtualList}
      style={{ height: shown }}
      rowComponent={VirtualRow}
      rowCount={items.length}
      rowHeight={virtualRowHeight}
      rowProps={{ items, isSelected, onChoose }}
      overscanCount={virtualOverscan}
      onKeyDown={onListboxKeyDown}
    />
  );
}

export interface SelectPanelProps extends HTMLAttributes<HTMLDivElement> {
  list: { open: boolean; panelRef: Ref<HTMLDivElement> };
  /** Where the list stands when it is shown in the page body; until measured, nothing is shown there. */
  placement?: { style: CSSProperties };
  menuPortal?: boolean;
  /** Classes added only when the panel stands in place under the trigger. */
  inlineClassName?: string;
}

/** The panel under a select's trigger while its list is open: in place, or in the page body when `menuPortal`. */
export function SelectPanel({
  list,
  placement,
  menuPortal = false,
  className,
  inlineClassName,
  children,
  ...rest
}: SelectPanelProps) {
  if (!list.open || (menuPortal && !placement)) return null;
  const panel = (
    <div
      ref={list.panelRef}
      {...rest}
      style={placement?.style}
      className={joinClassNames(
        SelectStyles.panel,
        className,
        !menuPortal && SelectStyles.panelInline,
        !menuPortal && inlineClassName,
      )}
    >
      {children}
    </div>
  );
  return menuPortal ? createPortal(panel, document.body) : panel;
}

export interface SearchableOptionsProps extends Omit<VirtualOptionListProps, 'listboxId'> {
  list: {
    query: string;
    settledQuery: string;
    setQuery: (text: string) => void;
    searchRef: Ref<HTMLInputElement>;
    focusFirstOption: () => void;
  };
  searchPlaceholder: string;
  contain?: boolean;
}

/** The search field over the windowed list of the items matching its settled text, or the no-results text. */
export function SearchableOptions({ list, items, searchPlaceholder, contain, ...options }: SearchableOptionsProps) {
  const matches = filterSelectItems(items, list.settledQuery);
  return (
    <>
      <SearchBox
        value={list.query}
        placeholder={searchPlaceholder}
        onChange={list.setQuery}
        inputRef={list.searchRef}
        contain={contain}
        onArrowDown={list.focusFirstOption}
      />
      {matches.length === 0 ? (
        <div className={SelectStyles.empty}>{noResultsText}</div>
      ) : (
        <VirtualOptionList items={matches} {...options} />
      )}
    </>
  );
}
