// A secondary button that shows the current choice and opens a menu of radio items: the pickers of the
// connect dialog and the composer's mode menu.

import {
  ArrowDown2,
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from '../../frame';

export interface MenuPickerProps {
  /** The accessible name of the button. */
  label: string;
  /** What the button shows. */
  text: string;
  value: string;
  items: readonly { readonly id: string; readonly label: string }[];
  onPick: (id: string) => void;
  minWidth: number;
  size?: 'xs' | 'sm';
  side?: 'top' | 'bottom';
  fullWidth?: boolean;
  disabled?: boolean;
  title?: string;
}

export function MenuPicker({
  label,
  text,
  value,
  items,
  onPick,
  minWidth,
  size = 'sm',
  side = 'bottom',
  fullWidth = false,
  disabled = false,
  title,
}: MenuPickerProps) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button
          type="button"
          variant="secondary"
          size={size}
          fullWidth={fullWidth}
          aria-label={label}
          title={title}
          disabled={disabled}
          trailingIcon={<ArrowDown2 size={14} variant="Linear" color="currentColor" />}
        >
          <span className="min-w-0 truncate">{text}</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" side={side} minWidth={minWidth}>
        <DropdownMenuRadioGroup value={value} onValueChange={onPick}>
          {items.map((item) => (
            <DropdownMenuRadioItem key={item.id} value={item.id}>
              {item.label}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
