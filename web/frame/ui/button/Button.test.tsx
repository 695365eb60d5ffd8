import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Badge } from './Badge';
import { BadgeStyles } from './BadgeStyles';
import { Button } from './Button';
import { ButtonStyles } from './ButtonStyles';

afterEach(cleanup);

const spinnerOf = (button: HTMLElement) => button.querySelector('.animate-button-spin');
const Star = () => <svg data-testid="star" />;
const Arrow = () => <svg data-testid="arrow" />;

describe('Button', () => {
  it('ignores clicks while loading and shows only the spinner', () => {
    const onClick = vi.fn();
    render(
      <Button isLoading onClick={onClick} icon={<Star />}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button');
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.getAttribute('aria-busy')).toBe('true');
    expect(spinnerOf(button)).not.toBeNull();
    expect(button.textContent?.trim()).toBe('');
    expect(screen.queryByTestId('star')).toBeNull();
  });

  it('keeps its label beside the spinner with showTextWhileLoading', () => {
    render(
      <Button isLoading showTextWhileLoading>
        Saving
      </Button>,
    );
    const button = screen.getByRole('button');
    expect(spinnerOf(button)).not.toBeNull();
    expect(button.textContent).toContain('Saving');
  });

  it('calls its click handler when enabled and passes attributes and the reference on', () => {
    const onClick = vi.fn();
    const ref = createRef<HTMLButtonElement>();
    render(
      <Button ref={ref} onClick={onClick} aria-label="Go" style={{ marginTop: 3 }}>
        Go
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Go' });
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(ref.current).toBe(button);
    expect(button.hasAttribute('type')).toBe(false);
    expect(button.style.marginTop).toBe('3px');
  });

  it('shows only the icon of an icon-only button, with its label as tooltip', () => {
    render(
      <Button iconOnly icon={<Star />} label="Refresh">
        hidden text
      </Button>,
    );
    const button = screen.getByRole('button');
    expect(button.title).toBe('Refresh');
    expect(button.textContent).toBe('');
    expect(screen.getByTestId('star')).toBeTruthy();
    expect(button.className).toContain(ButtonStyles.iconOnly);
  });

  it('prefers the title over the label', () => {
    render(<Button iconOnly icon={<Star />} label="Refresh" title="Reload" />);
    expect(screen.getByRole('button').title).toBe('Reload');
  });

  it('orders icons: leading icon, label, trailing icon', () => {
    render(
      <Button icon={<Star />} trailingIcon={<Arrow />}>
        Mid
      </Button>,
    );
    const button = screen.getByRole('button');
    const order = [...button.querySelectorAll('[data-testid], span')].map(
      (el) => el.getAttribute('data-testid') ?? el.textContent,
    );
    expect(order.filter((x) => x === 'star' || x === 'arrow' || x === 'Mid')).toEqual(['star', 'Mid', 'arrow']);
  });

  it.each([
    ['runError wins over success', { runError: true, success: true }, ButtonStyles.runError, ButtonStyles.success],
    ['success alone', { success: true }, ButtonStyles.success, ButtonStyles.runError],
  ])('%s', (_, props, present, absent) => {
    render(<Button {...props}>X</Button>);
    const classes = screen.getByRole('button').className;
    expect(classes).toContain(present);
    expect(classes).not.toContain(absent);
  });

  it('does not align a button with a trailing icon, and aligns others', () => {
    render(
      <>
        <Button align="center" icon={<Star />} iconPosition="trailing">
          A
        </Button>
        <Button align="center">B</Button>
        <Button align={'middle' as never}>C</Button>
      </>,
    );
    const [a, b, c] = screen.getAllByRole('button');
    expect(a!.className).not.toContain(ButtonStyles.align.center);
    expect(a!.className).toContain(ButtonStyles.hasTrailingIcon);
    expect(b!.className).toContain(ButtonStyles.align.center);
    expect(c!.className).toContain(ButtonStyles.align.left);
  });

  it('adds no class for an unknown variant or size, and the caller class last', () => {
    render(
      <Button variant={'shiny' as never} size={'huge' as never} className="mine">
        X
      </Button>,
    );
    const classes = screen.getByRole('button').className;
    expect(classes.startsWith(ButtonStyles.base)).toBe(true);
    expect(classes.endsWith(' mine')).toBe(true);
    for (const v of Object.values(ButtonStyles.variants)) expect(classes).not.toContain(v);
    for (const s of Object.values(ButtonStyles.sizes)) expect(classes).not.toContain(s);
  });
});

describe('Badge', () => {
  it('shows the dot before its text and reports clicks', () => {
    const onClick = vi.fn();
    render(
      <Badge variant="success" size="xs" dot onClick={onClick} className="extra">
        Live
      </Badge>,
    );
    const badge = screen.getByText('Live');
    expect(badge.firstElementChild?.className).toContain(BadgeStyles.dotColors.success);
    expect(badge.className).toContain(BadgeStyles.sizes.xs);
    expect(badge.className.endsWith('extra')).toBe(true);
    fireEvent.click(badge);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
