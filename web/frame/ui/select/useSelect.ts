import { useId } from 'react';
import { useControllable } from '../form/useControllable';
import type { SelectItem } from './SelectItemContent';
import { knownSize, type SelectFieldOptions } from './SelectParts';
import { usePortalPlacement, useSelectList } from './selectHooks';

/**
 * What every select keeps: its value, the open state of its list, the place of the list when it is
 * shown in the page body, and the ids and properties of the field around the control.
 */
export function useSelectBase<Value, Trigger extends HTMLElement>(
  value: Value | undefined,
  defaultValue: Value,
  onValueChange: ((next: Value) => void) | undefined,
  { label, required, hint, error, className }: SelectFieldOptions,
  menuPortal = false,
) {
  const [current, setCurrent] = useControllable(value, defaultValue, onValueChange);
  const list = useSelectList<Trigger>();
  const ids = { label: useId(), trigger: useId(), list: useId(), message: useId() };
  const placement = usePortalPlacement(list.open && menuPortal, list.triggerRef);
  return {
    current,
    setCurrent,
    list,
    ids,
    labelledBy: label ? ids.label : undefined,
    describedBy: error || hint ? ids.message : undefined,
    fieldProps: {
      rootRef: list.rootRef,
      label,
      labelId: ids.label,
      required,
      hint,
      error,
      messageId: ids.message,
      className,
    },
    panelProps: { list, placement, menuPortal },
  };
}

export interface SingleSelectOptions extends SelectFieldOptions {
  items: SelectItem[];
  value?: string;
  defaultValue?: string;
  onValueChange?: (id: string) => void;
}

/** The state of a select of one value: the chosen item, choosing (which closes the list) and the trigger's properties. */
export function useSingleSelect(
  { items, value, defaultValue = '', onValueChange, disabled = false, size, ...field }: SingleSelectOptions,
  menuPortal = false,
) {
  const base = useSelectBase<string, HTMLButtonElement>(value, defaultValue, onValueChange, field, menuPortal);
  const { list, ids } = base;
  return {
    ...base,
    chosen: items.find((item) => item.id === base.current),
    choose: (item: SelectItem) => {
      base.setCurrent(item.id);
      list.close(true);
    },
    triggerProps: {
      id: ids.trigger,
      buttonRef: list.triggerRef,
      open: list.open,
      disabled,
      size: knownSize(size),
      error: field.error,
      describedBy: base.describedBy,
      labelledBy: field.label ? `${ids.label} ${ids.trigger}` : undefined,
      onClick: list.toggle,
    },
  };
}
