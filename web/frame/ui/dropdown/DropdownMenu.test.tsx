import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button } from '../button';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from './DropdownMenu';

afterEach(cleanup);

function Menu({ onSelect = () => {}, onOpenChange }: { onSelect?: () => void; onOpenChange?: (o: boolean) => void }) {
  const [interval, setInterval] = useState('1d');
  return (
    <div>
      <p>outside</p>
      <DropdownMenu onOpenChange={onOpenChange}>
        <DropdownMenuTrigger>Chart</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuLabel>Interval</DropdownMenuLabel>
          <DropdownMenuRadioGroup value={interval} onValueChange={setInterval}>
            <DropdownMenuRadioItem value="1d">1 day</DropdownMenuRadioItem>
            <DropdownMenuRadioItem value="1h">1 hour</DropdownMenuRadioItem>
            <DropdownMenuRadioItem value="1m" disabled>
              1 minute
            </DropdownMenuRadioItem>
          </DropdownMenuRadioGroup>
          <DropdownMenuSeparator />
          <DropdownMenuItem onSelect={onSelect} shortcut="Ctrl+S">
            Save image
          </DropdownMenuItem>
          <DropdownMenuItem disabled onSelect={onSelect}>
            Export
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}

const trigger = () => screen.getByRole('button', { name: 'Chart' });
const menu = () => screen.queryByRole('menu');
const press = (element: Element) => {
  fireEvent.mouseDown(element);
  fireEvent.click(element);
};

describe('DropdownMenu', () => {
  it('toggles with its trigger, which tells whether it is open', () => {
    render(<Menu />);
    expect(trigger().getAttribute('aria-haspopup')).toBe('menu');
    expect(trigger().getAttribute('aria-expanded')).toBe('false');
    press(trigger());
    expect(menu()).not.toBeNull();
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    // A press on the trigger of the open menu closes it through the toggle alone.
    press(trigger());
    expect(menu()).toBeNull();
  });

  it('closes on a press outside, but not on a press inside its panel', () => {
    render(<Menu />);
    press(trigger());
    fireEvent.mouseDown(screen.getByText('Interval'));
    expect(menu()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(menu()).toBeNull();
  });

  it('keeps open when a radio item is chosen and closes when a plain item is chosen', () => {
    const onSelect = vi.fn();
    render(<Menu onSelect={onSelect} />);
    press(trigger());
    const hour = screen.getByRole('menuitemradio', { name: '1 hour' });
    press(hour);
    expect(menu()).not.toBeNull();
    expect(hour.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('menuitemradio', { name: '1 day' }).getAttribute('aria-checked')).toBe('false');
    press(screen.getByRole('menuitemradio', { name: '1 minute' }));
    expect(hour.getAttribute('aria-checked')).toBe('true');

    press(screen.getByRole('menuitem', { name: 'Export' }));
    expect(onSelect).not.toHaveBeenCalled();
    expect(menu()).not.toBeNull();
    press(screen.getByRole('menuitem', { name: /Save image/ }));
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(menu()).toBeNull();
  });

  it('closes on Escape and reports every change', () => {
    const onOpenChange = vi.fn();
    render(<Menu onOpenChange={onOpenChange} />);
    press(trigger());
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(onOpenChange.mock.calls).toEqual([[true], [false]]);
  });

  it('controlled: shows the given flag and only reports changes', () => {
    const onOpenChange = vi.fn();
    const { rerender } = render(
      <DropdownMenu open={false} onOpenChange={onOpenChange}>
        <DropdownMenuTrigger>Open</DropdownMenuTrigger>
        <DropdownMenuContent>x</DropdownMenuContent>
      </DropdownMenu>,
    );
    press(screen.getByText('Open'));
    expect(onOpenChange).toHaveBeenCalledWith(true);
    expect(menu()).toBeNull();
    rerender(
      <DropdownMenu open onOpenChange={onOpenChange}>
        <DropdownMenuTrigger>Open</DropdownMenuTrigger>
        <DropdownMenuContent>x</DropdownMenuContent>
      </DropdownMenu>,
    );
    expect(menu()).not.toBeNull();
  });

  it('with asChild makes its child the trigger, running the child handler too', () => {
    const own = vi.fn();
    render(
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" onClick={own} aria-expanded={undefined}>
            Account
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem>Sign out</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    const button = screen.getByRole('button', { name: 'Account' });
    expect(button.parentElement?.tagName).toBe('DIV');
    press(button);
    expect(own).toHaveBeenCalledTimes(1);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(menu()!.style.right).toBe('0px');
    // The child is the trigger: a press on it is not an outside press.
    press(button);
    expect(menu()).toBeNull();
  });

  it('outside a menu the members are closed and do nothing', () => {
    render(
      <>
        <DropdownMenuTrigger>Lonely</DropdownMenuTrigger>
        <DropdownMenuContent>never</DropdownMenuContent>
      </>,
    );
    press(screen.getByText('Lonely'));
    expect(menu()).toBeNull();
  });
});
