import type { ReactNode } from 'react';
import { SelectStyles } from './SelectStyles';
import { ChosenOrPlaceholder, OptionButton, SelectField, SelectPanel, SelectTrigger, onListboxKeyDown } from './SelectParts';
import { useSingleSelect, type SingleSelectOptions } from './useSelect';

export interface SelectProps extends SingleSelectOptions {
  placeholder?: string;
  placeholderIcon?: ReactNode;
  /** Places the list in the page body, fixed under the trigger, so that scrolling panels do not clip it. */
  menuPortal?: boolean;
}

/** A select that shows all its items at once. */
export function Select({ placeholder = 'Select an option', placeholderIcon, menuPortal = false, ...options }: SelectProps) {
  const select = useSingleSelect(options, menuPortal);
  const { list, ids } = select;

  return (
    <SelectField {...select.fieldProps}>
      <SelectTrigger
        {...select.triggerProps}
        controls={list.open ? ids.list : undefined}
        onKeyDown={(event) => {
          if (list.open && event.key === 'ArrowDown') {
            event.preventDefault();
            list.focusFirstOption();
          }
        }}
      >
        <ChosenOrPlaceholder chosen={select.chosen} placeholder={placeholder} placeholderIcon={placeholderIcon} />
      </SelectTrigger>
      <SelectPanel
        {...select.panelProps}
        id={ids.list}
        role="listbox"
        aria-labelledby={select.labelledBy}
        onKeyDown={onListboxKeyDown}
        className={SelectStyles.list}
        inlineClassName={SelectStyles.panelMaxHeight}
      >
        {options.items.map((item) => (
          <OptionButton key={item.id} item={item} selected={item.id === select.current} onChoose={select.choose} />
        ))}
      </SelectPanel>
    </SelectField>
  );
}
