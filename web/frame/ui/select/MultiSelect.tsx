import { joinClassNames } from '../classNames';
import { CloseCircle } from '../icons';
import type { SelectItem } from './SelectItemContent';
import {
  Chevron,
  SearchableOptions,
  SelectField,
  SelectPanel,
  knownSize,
  virtualListHeight,
  type SelectFieldOptions,
} from './SelectParts';
import { SelectStyles } from './SelectStyles';
import { useSelectBase } from './useSelect';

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
  size,
  disabled = false,
  menuPortal = false,
  ...field
}: MultiSelectProps) {
  const select = useSelectBase<string[], HTMLDivElement>(value, defaultValue, onValueChange, field, menuPortal);
  const { current, setCurrent, list } = select;
  const { open } = list;
  const { placement } = select.panelProps;
  const known = knownSize(size);
  const chosenSet = new Set(current);
  const chips = items.filter((item) => chosenSet.has(item.id));
  const toggleOpen = () => {
    if (!disabled) list.toggle();
  };

  const toggleItem = (item: SelectItem) => {
    setCurrent(chosenSet.has(item.id) ? current.filter((id) => id !== item.id) : [...current, item.id]);
  };

  const listHeight =
    menuPortal && placement
      ? Math.min(virtualListHeight, Math.max(80, placement.maxHeight - searchBoxRoom))
      : virtualListHeight;

  return (
    <SelectField {...select.fieldProps}>
      <div
        ref={list.triggerRef}
        role="combobox"
        tabIndex={disabled ? undefined : 0}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-disabled={disabled || undefined}
        aria-labelledby={select.labelledBy}
        aria-invalid={field.error ? true : undefined}
        aria-describedby={select.describedBy}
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
          Boolean(field.error) && SelectStyles.triggerError,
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
      <SelectPanel {...select.panelProps}>
        <SearchableOptions
          list={list}
          items={items}
          searchPlaceholder={searchPlaceholder}
          contain
          isSelected={(id) => chosenSet.has(id)}
          onChoose={toggleItem}
          height={listHeight}
          multiselectable
          labelledBy={select.labelledBy}
        />
      </SelectPanel>
    </SelectField>
  );
}
