import { useId, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { joinClassNames } from '../classNames';
import { useControllable } from '../form/useControllable';
import { SelectItemContent, type SelectItem } from './SelectItemContent';
import { Chevron, OptionButton, SelectField, onListboxKeyDown } from './SelectParts';
import { useDismiss, usePortalPlacement } from './selectHooks';
import { SelectStyles, type SelectSize } from './SelectStyles';

export interface SelectProps {
  items: SelectItem[];
  value?: string;
  defaultValue?: string;
  onValueChange?: (id: string) => void;
  placeholder?: string;
  label?: ReactNode;
  required?: boolean;
  hint?: ReactNode;
  error?: ReactNode;
  size?: SelectSize;
  disabled?: boolean;
  placeholderIcon?: ReactNode;
  /** Places the list in the page body, fixed under the trigger, so that scrolling panels do not clip it. */
  menuPortal?: boolean;
  className?: string;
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
  size = 'md',
  disabled = false,
  placeholderIcon,
  menuPortal = false,
  className,
}: SelectProps) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const ids = { label: useId(), list: useId(), message: useId() };
  const chosen = items.find((item) => item.id === current);
  const placement = usePortalPlacement(open && menuPortal, triggerRef);
  const known = Object.hasOwn(SelectStyles.sizes, size) ? size : 'md';

  const close = (refocus = false) => {
    setOpen(false);
    if (refocus) triggerRef.current?.focus();
  };
  useDismiss(open, () => close(listRef.current?.contains(document.activeElement) ?? false), [rootRef, listRef]);

  const choose = (item: SelectItem) => {
    setCurrent(item.id);
    close(true);
  };

  const list = open && (!menuPortal || placement) && (
    <div
      ref={listRef}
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
        aria-controls={open ? ids.list : undefined}
        aria-labelledby={label ? `${ids.label} ${ids.list}-value` : undefined}
        aria-invalid={error ? true : undefined}
        aria-describedby={error || hint ? ids.message : undefined}
        onClick={() => setOpen(!open)}
        onKeyDown={(event) => {
          if (open && event.key === 'ArrowDown' && listRef.current) {
            event.preventDefault();
            listRef.current.querySelector<HTMLButtonElement>('[role="option"]:not(:disabled)')?.focus();
          }
        }}
        className={joinClassNames(
          SelectStyles.trigger,
          SelectStyles.sizes[known],
          open && SelectStyles.triggerOpen,
          Boolean(error) && SelectStyles.triggerError,
        )}
      >
        <span id={`${ids.list}-value`} className={SelectStyles.triggerContent}>
          {chosen ? (
            <SelectItemContent item={chosen} />
          ) : (
            <span className={SelectStyles.placeholder}>
              {placeholderIcon}
              {placeholder}
            </span>
          )}
        </span>
        <Chevron open={open} size={known} />
      </button>
      {list && (menuPortal ? createPortal(list, document.body) : list)}
    </SelectField>
  );
}
