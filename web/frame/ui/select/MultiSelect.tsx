import { useId } from 'react';
import { createPortal } from 'react-dom';
import { joinClassNames } from '../classNames';
import { useControllable } from '../form/useControllable';
import { CloseCircle } from '../icons';
import type { SelectItem } from './SelectItemContent';
import {
  Chevron,
  SearchBox,
  SelectField,
  VirtualOptionList,
  knownSize,
  virtualListHeight,
  type SelectFieldOptions,
} from './SelectParts';
import { noResultsText } from './SearchableSelect';
import { filterSelectItems, usePortalPlacement, useSelectList } from './selectHooks';
import { SelectStyles } from './SelectStyles';

export interface MultiSelectProps extends SelectFieldOptions {
  items: SelectItem[];
  value?: string[];
  defaultValue?: string[];
  onValueChange?: (ids: string[]) => void;
  placeholder?: string;
  searchPlaceholder?: string;
  menuPortal?: boolean;
}

const emptyValue: string[] = [];
/** Room the search box takes above the windowed list. */
const searchBoxRoom = 72;

/** A select of several items, shown as chips in the order of `items`. */
export function MultiSelect({
  items,
  value,
  defaultValue = emptyValue,
  onValueChange,
  placeholder = 'Select options',
  searchPlaceholder = 'Search...',
  label,
  required,
  hint,
  error,
  size,
  disabled = false,
  menuPortal = false,
  className,
}: MultiSelectProps) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const list = useSelectList<HTMLDivElement>();
  const { open } = list;
  const ids = { label: useId(), message: useId() };
  const placement = usePortalPlacement(open && menuPortal, list.triggerRef);
  const known = knownSize(size);
  const chosenSet = new Set(current);
  const chips = items.filter((item) => chosenSet.has(item.id));
  const matches = open ? filterSelectItems(items, list.settledQuery) : [];
  const toggleOpen = () => {
    if (!disabled) list.toggle();
  };

  const toggleItem = (item: SelectItem) => {
    setCurrent(chosenSet.has(item.id) ? current.filter((id) => id !== item.id) : [...current, item.id]);
  };

  const listHeight = menuPortal && placement
    ? Math.min(virtualListHeight, Math.max(80, placement.maxHeight - searchBoxRoom))
    : virtualListHeight;

  const panel = open && (!menuPortal || placement) && (
    <div
      ref={list.panelRef}
      style={placement?.style}
      className={joinClassNames(SelectStyles.panel, !menuPortal && SelectStyles.panelInline)}
    >
      <SearchBox
        value={list.query}
        placeholder={searchPlaceholder}
        onChange={list.setQuery}
        inputRef={list.searchRef}
        contain
        onArrowDown={list.focusFirstOption}
      />
      {matches.length === 0 ? (
        <div className={SelectStyles.empty}>{noResultsText}</div>
      ) : (
        <VirtualOptionList
          items={matches}
          isSelected={(id) => chosenSet.has(id)}
          onChoose={toggleItem}
          height={listHeight}
          multiselectable
          labelledBy={label ? ids.label : undefined}
        />
      )}
    </div>
  );

  return (
    <SelectField
      rootRef={list.rootRef}
      label={label}
      labelId={ids.label}
      required={required}
      hint={hint}
      error={error}
      messageId={ids.message}
      className={className}
    >
      <div
        ref={list.triggerRef}
        role="combobox"
        tabIndex={disabled ? undefined : 0}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-disabled={disabled || undefined}
        aria-labelledby={label ? ids.label : undefined}
        aria-invalid={error ? true : undefined}
        aria-describedby={error || hint ? ids.message : undefined}
        onClick={toggleOpen}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget) return;
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            toggleOpen();
          }
        }}
        className={joinClassNames(
          SelectStyles.trigger,
          SelectStyles.triggerBlock,
          SelectStyles.multiSizes[known],
          open && SelectStyles.triggerOpen,
          Boolean(error) && SelectStyles.triggerError,
          disabled && SelectStyles.triggerBlockDisabled,
        )}
      >
        {chips.length === 0 ? (
          <span className={SelectStyles.placeholder}>{placeholder}</span>
        ) : (
          <span className={SelectStyles.chips}>
            {chips.map((item) => (
              <span key={item.id} className={SelectStyles.chip} data-chip={item.id}>
                {item.avatarSrc && <img src={item.avatarSrc} alt="" loading="lazy" className={SelectStyles.chipImage} />}
                <span className={SelectStyles.chipLabel}>{item.label ?? ''}</span>
                <button
                  type="button"
                  aria-label={`Remove ${item.label ?? ''}`}
                  disabled={disabled}
                  className={SelectStyles.chipRemove}
                  onClick={(event) => {
                    event.stopPropagation();
                    toggleItem(item);
                  }}
                >
                  <CloseCircle size={12} variant="Bold" color="currentColor" />
                </button>
              </span>
            ))}
          </span>
        )}
        <Chevron open={open} size={known} />
      </div>
      {panel && (menuPortal ? createPortal(panel, document.body) : panel)}
    </SelectField>
  );
}
