import { useId } from 'react';
import { joinClassNames } from '../classNames';
import { useControllable } from '../form/useControllable';
import { SelectItemContent, type SelectItem } from './SelectItemContent';
import {
  SearchBox,
  SelectField,
  SelectTrigger,
  VirtualOptionList,
  knownSize,
  virtualListHeight,
  type SelectFieldOptions,
} from './SelectParts';
import { filterSelectItems, useSelectList } from './selectHooks';
import { SelectStyles } from './SelectStyles';

export interface SearchableSelectProps extends SelectFieldOptions {
  items: SelectItem[];
  value?: string;
  defaultValue?: string;
  onValueChange?: (id: string) => void;
  placeholder?: string;
  searchPlaceholder?: string;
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
  size,
  disabled = false,
  className,
}: SearchableSelectProps) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const list = useSelectList<HTMLButtonElement>();
  const ids = { label: useId(), trigger: useId(), message: useId() };
  const chosen = items.find((item) => item.id === current);
  const matches = list.open ? filterSelectItems(items, list.settledQuery) : [];

  const choose = (item: SelectItem) => {
    setCurrent(item.id);
    list.close(true);
  };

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
      <SelectTrigger
        id={ids.trigger}
        buttonRef={list.triggerRef}
        open={list.open}
        disabled={disabled}
        size={knownSize(size)}
        error={error}
        describedBy={error || hint ? ids.message : undefined}
        labelledBy={label ? `${ids.label} ${ids.trigger}` : undefined}
        onClick={list.toggle}
      >
        {chosen ? <SelectItemContent item={chosen} /> : <span className={SelectStyles.placeholder}>{placeholder}</span>}
      </SelectTrigger>
      {list.open && (
        <div ref={list.panelRef} className={joinClassNames(SelectStyles.panel, SelectStyles.panelInline)}>
          <SearchBox
            value={list.query}
            placeholder={searchPlaceholder}
            onChange={list.setQuery}
            inputRef={list.searchRef}
            onArrowDown={list.focusFirstOption}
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
