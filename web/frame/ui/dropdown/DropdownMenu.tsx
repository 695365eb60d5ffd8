import {
  Children,
  cloneElement,
  createContext,
  isValidElement,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
  type Ref,
  type RefObject,
} from 'react';
import { joinClassNames } from '../classNames';
import { Record } from '../icons';
import { mergeRefs } from '../refs';
import { DropdownStyles, type DropdownItemColor } from './DropdownStyles';

interface MenuState {
  open: boolean;
  setOpen: (open: boolean) => void;
  triggerRef: RefObject<HTMLElement | null>;
}

// Members used outside a menu see a closed one whose setting does nothing.
const closedMenu: MenuState = { open: false, setOpen: () => {}, triggerRef: { current: null } };
const MenuContext = createContext<MenuState>(closedMenu);

export interface DropdownMenuProps {
  children?: ReactNode;
  /** Makes the open flag controlled. */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

/** Holds the open state of one menu, around its trigger and content. */
export function DropdownMenu({ children, open, onOpenChange }: DropdownMenuProps) {
  const [ownOpen, setOwnOpen] = useState(false);
  const isOpen = open ?? ownOpen;
  const triggerRef = useRef<HTMLElement | null>(null);
  const latest = useRef({ controlled: open !== undefined, onOpenChange });
  useLayoutEffect(() => {
    latest.current = { controlled: open !== undefined, onOpenChange };
  });

  const setOpen = useCallback((next: boolean) => {
    if (!latest.current.controlled) setOwnOpen(next);
    latest.current.onOpenChange?.(next);
  }, []);

  const state = useMemo(() => ({ open: isOpen, setOpen, triggerRef }), [isOpen, setOpen]);
  return (
    <MenuContext.Provider value={state}>
      <div className={DropdownStyles.root}>{children}</div>
    </MenuContext.Provider>
  );
}

export interface DropdownMenuTriggerProps {
  children?: ReactNode;
  className?: string;
  /** Makes the single child element the trigger instead of a wrapping button. */
  asChild?: boolean;
  ref?: Ref<HTMLElement>;
}

interface TriggerChildProps {
  ref?: Ref<HTMLElement>;
  onClick?: (event: MouseEvent<HTMLElement>) => void;
  'aria-haspopup'?: unknown;
  'aria-expanded'?: unknown;
}

/** Toggles the menu. */
export function DropdownMenuTrigger({ children, className, asChild = false, ref }: DropdownMenuTriggerProps) {
  const menu = useContext(MenuContext);
  const { open, setOpen } = menu;
  const triggerRef = menu === closedMenu ? undefined : menu.triggerRef;
  const toggle = () => setOpen(!open);

  if (asChild && isValidElement<TriggerChildProps>(children) && Children.count(children) === 1) {
    const own = children.props;
    return cloneElement(children, {
      ref: mergeRefs(triggerRef, ref, own.ref),
      onClick: (event: MouseEvent<HTMLElement>) => {
        toggle();
        own.onClick?.(event);
      },
      'aria-haspopup': own['aria-haspopup'] ?? 'menu',
      'aria-expanded': own['aria-expanded'] ?? open,
    });
  }
  return (
    <button
      ref={mergeRefs<HTMLElement>(triggerRef, ref)}
      type="button"
      aria-haspopup="menu"
      aria-expanded={open}
      className={joinClassNames(DropdownStyles.trigger, className)}
      onClick={toggle}
    >
      {children}
    </button>
  );
}
DropdownMenuTrigger.displayName = 'DropdownMenuTrigger';

export interface DropdownMenuContentProps {
  children?: ReactNode;
  align?: 'start' | 'center' | 'end';
  side?: 'bottom' | 'top';
  sideOffset?: number;
  minWidth?: number;
  className?: string;
}

function placement(align: string, side: string, sideOffset: number, minWidth: number): CSSProperties {
  const style: CSSProperties = { minWidth };
  if (side === 'top') style.bottom = `calc(100% + ${sideOffset}px)`;
  else style.top = `calc(100% + ${sideOffset}px)`;
  if (align === 'end') style.right = 0;
  else if (align === 'center') Object.assign(style, { left: '50%', translate: '-50% 0' });
  else style.left = 0;
  return style;
}

/** The menu's panel; open, it closes on a press outside it and its trigger, and on Escape. */
export function DropdownMenuContent({
  children,
  align = 'start',
  side = 'bottom',
  sideOffset = 6,
  minWidth = 200,
  className,
}: DropdownMenuContentProps) {
  const { open, setOpen, triggerRef } = useContext(MenuContext);
  const panelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: globalThis.MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (panelRef.current?.contains(target) || triggerRef.current?.contains(target))) return;
      setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open, setOpen, triggerRef]);

  if (!open) return null;
  return (
    <div
      ref={panelRef}
      role="menu"
      className={joinClassNames(
        DropdownStyles.content,
        side === 'top' ? DropdownStyles.contentTop : DropdownStyles.contentBottom,
        className,
      )}
      style={placement(align, side, sideOffset, minWidth)}
    >
      {children}
    </div>
  );
}

export function DropdownMenuLabel({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={joinClassNames(DropdownStyles.label, className)}>{children}</div>;
}

export function DropdownMenuSeparator({ className }: { className?: string }) {
  return <div role="separator" className={joinClassNames(DropdownStyles.separator, className)} />;
}

export interface DropdownMenuItemProps {
  children?: ReactNode;
  icon?: ReactElement;
  shortcut?: ReactNode;
  disabled?: boolean;
  destructive?: boolean;
  onSelect?: () => void;
  color?: DropdownItemColor;
  className?: string;
}

/** An action: choosing it calls `onSelect` and closes the menu. */
export function DropdownMenuItem({
  children,
  icon,
  shortcut,
  disabled = false,
  destructive = false,
  onSelect,
  color = 'secondary',
  className,
}: DropdownMenuItemProps) {
  const { setOpen } = useContext(MenuContext);
  const colorClass = Object.hasOwn(DropdownStyles.colors, color) ? DropdownStyles.colors[color] : '';
  const iconClass = Object.hasOwn(DropdownStyles.iconColors, color) ? DropdownStyles.iconColors[color] : '';
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      className={joinClassNames(DropdownStyles.item, colorClass, destructive && DropdownStyles.destructive, className)}
      onClick={() => {
        onSelect?.();
        setOpen(false);
      }}
    >
      {icon && (
        <span className={joinClassNames(DropdownStyles.itemIcon, iconClass, destructive && DropdownStyles.destructiveIcon)}>
          {icon}
        </span>
      )}
      <span className={DropdownStyles.itemLabel}>{children}</span>
      {shortcut && <span className={DropdownStyles.shortcut}>{shortcut}</span>}
    </button>
  );
}

interface RadioState {
  value?: string;
  onValueChange?: (value: string) => void;
}
const RadioContext = createContext<RadioState>({});

export interface DropdownMenuRadioGroupProps {
  children?: ReactNode;
  value?: string;
  onValueChange?: (value: string) => void;
}

export function DropdownMenuRadioGroup({ children, value, onValueChange }: DropdownMenuRadioGroupProps) {
  const state = useMemo(() => ({ value, onValueChange }), [value, onValueChange]);
  return (
    <RadioContext.Provider value={state}>
      <div role="group" className={DropdownStyles.group}>
        {children}
      </div>
    </RadioContext.Provider>
  );
}

export interface DropdownMenuRadioItemProps {
  children?: ReactNode;
  value: string;
  icon?: ReactElement;
  disabled?: boolean;
  className?: string;
}

/** One choice of a radio group; choosing it keeps the menu open. */
export function DropdownMenuRadioItem({ children, value, icon, disabled = false, className }: DropdownMenuRadioItemProps) {
  const group = useContext(RadioContext);
  const checked = group.value === value;
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={checked}
      disabled={disabled}
      className={joinClassNames(
        DropdownStyles.item,
        DropdownStyles.radioItem,
        checked && DropdownStyles.radioChecked,
        className,
      )}
      onClick={() => group.onValueChange?.(value)}
    >
      <span className={DropdownStyles.indicator} aria-hidden="true">
        {checked ? (
          <Record size={16} variant="Bulk" color="var(--color-lime)" />
        ) : (
          <Record size={16} variant="Linear" color="var(--color-text-tertiary)" />
        )}
      </span>
      {icon && <span className={DropdownStyles.itemIcon}>{icon}</span>}
      <span className={DropdownStyles.itemLabel}>{children}</span>
    </button>
  );
}
