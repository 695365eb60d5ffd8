import { cleanup, render } from '@testing-library/react';
import { Refresh as RefreshShape } from 'iconsax-react';
import { createRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { drawnIcon } from './drawnIcon';
import { Refresh, TickCircle } from './iconSet';

afterEach(cleanup);

const paintOf = (svg: SVGSVGElement) =>
  [...svg.querySelectorAll('path')].map((path) => path.getAttribute('stroke') ?? path.getAttribute('fill'));

describe('drawnIcon', () => {
  it('leaves the set alone: an icon given no colour has no paint and no size', () => {
    // Why the wrapper exists; should the set ever paint by itself, this says so.
    const { container } = render(<RefreshShape />);
    const svg = container.querySelector('svg')!;
    expect(paintOf(svg).every((paint) => paint === null)).toBe(true);
    expect(svg.getAttribute('width')).toBeNull();
  });

  it('draws in the current text colour at 24 px in the linear style when given nothing', () => {
    const { container } = render(<Refresh />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('24');
    expect(svg.getAttribute('height')).toBe('24');
    expect(paintOf(svg).length).toBeGreaterThan(0);
    expect(paintOf(svg).every((paint) => paint === 'currentColor')).toBe(true);
    // The linear style strokes its outline.
    expect(svg.querySelector('path')!.getAttribute('stroke')).toBe('currentColor');
  });

  it.each([
    ['a colour and a size', { color: '#2196f3', size: 16 }, '#2196f3', '16'],
    ['a size only', { size: '14' }, 'currentColor', '14'],
    ['an unset colour', { color: undefined, size: 12 }, 'currentColor', '12'],
  ])('takes %s from the caller', (_, props, paint, size) => {
    const { container } = render(<Refresh {...props} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe(size);
    expect(paintOf(svg).every((value) => value === paint)).toBe(true);
  });

  it('keeps the style, the other attributes and the reference it is given', () => {
    const ref = createRef<SVGSVGElement>();
    const { container } = render(<TickCircle ref={ref} variant="Bold" className="tick" aria-hidden="true" />);
    const svg = container.querySelector('svg')!;
    expect(ref.current).toBe(svg);
    expect(svg.getAttribute('class')).toBe('tick');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    // The bold style fills its shape.
    expect(svg.querySelector('path')!.getAttribute('fill')).toBe('currentColor');
  });

  it('names the drawn icon after the shape', () => {
    expect(drawnIcon(RefreshShape).displayName).toBe('Refresh');
  });
});
