import { useId, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { joinClassNames } from '../classNames';
import { useControllable } from '../form/useControllable';
import { SelectItemContent, type SelectItem } from './SelectItemContent';
import { OptionButton, SelectField, SelectTrigger, knownSize, onListboxKeyDown, type SelectFieldOptions } from './SelectParts';
import { usePortalPlacement, useSelectList } from './selectHooks';
import { SelectStyles } from './SelectStyles';

export interface SelectProps extends SelectFieldOptions {
  items: SelectItem[];
  value?: string;
  defaultValue?: string;
  onValueChange?: (id: string) => void;
  placeholder?: string;
  placeholderIcon?: ReactNode;
  /** Places the list in the page body, fixed under the trigger, so that scrolling panels do not clip it. */
  menuPortal?: boolean;
}

/** A select that shows all its items at once. */
export function Select({
  items,
  value,
  defaultValue = '',
  onValueChange,
  placeholder = 'Select an option',
  label,
  required,
  hint,
  error,
  size,
  disabled = false,
  placeholderIcon,
  menuPortal = false,
  className,
}: SelectProps) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const list = useSelectList<HTMLButtonElement>();
  const ids = { label: useId(), trigger: useId(), list: useId(), message: useId() };
  const chosen = items.find((item) => item.id === current);
  const placement = usePortalPlacement(list.open && menuPortal, list.triggerRef);

  const choose = (item: SelectItem) => {
    setCurrent(item.id);
    list.close(true);
  };

  const listbox = list.open && (!menuPortal || placement) && (
    <div
      ref={list.panelRef}
      id={ids.list}
      role="listbox"
      aria-labelledby={label ? ids.label : undefined}
      onKeyDown={onListboxKeyDown}
      style={placement?.style}
      className={joinClassNames(
        SelectStyles.panel,
        SelectStyles.list,
        !menuPortal && SelectStyles.panelInline,
        !menuPortal && SelectStyles.panelMaxHeight,
      )}
    >
      {items.map((item) => (
        <OptionButton key={item.id} item={item} selected={item.id === current} onChoose={choose} />
      ))}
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
      <SelectTrigger
        id={ids.trigger}
        buttonRef={list.triggerRef}
        open={list.open}
        disabled={disabled}
        size={knownSize(size)}
        error={error}
        describedBy={error || hint ? ids.message : undefined}
        labelledBy={label ? `${ids.label} ${ids.trigger}` : undefined}
        controls={list.open ? ids.list : undefined}
        onClick={list.toggle}
        onKeyDown={(event) => {
          if (list.open && event.key === 'ArrowDown') {
            event.preventDefault();
            list.focusFirstOption();
          }
        }}
      >
        {chosen ? (
          <SelectItemContent item={chosen} />
        ) : (
          <span className={SelectStyles.placeholder}>
            {placeholderIcon}
            {placeholder}
          </span>
        )}
      </SelectTrigger>
      {listbox && (menuPortal ? createPortal(listbox, document.body) : listbox)}
    </SelectField>
  );
}
