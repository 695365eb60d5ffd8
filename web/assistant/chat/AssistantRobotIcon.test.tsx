import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AssistantRobotIcon } from './AssistantRobotIcon';

afterEach(cleanup);

describe('AssistantRobotIcon', () => {
  it('draws the robot in a 24 box with the current colour, 16 px and hidden by default', () => {
    const { container } = render(<AssistantRobotIcon />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('width')).toBe('16');
    expect(svg.getAttribute('height')).toBe('16');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('stroke-width')).toBe('1.75');
    expect(svg.getAttribute('stroke-linecap')).toBe('round');
    expect(svg.getAttribute('stroke-linejoin')).toBe('round');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    const dots = [...svg.querySelectorAll('circle')].map((c) => [
      c.getAttribute('cx'),
      c.getAttribute('cy'),
      c.getAttribute('r'),
    ]);
    expect(dots).toEqual([
      ['12', '2', '1'],
      ['9.25', '11.5', '1.35'],
      ['14.75', '11.5', '1.35'],
    ]);
    const head = svg.querySelector('rect')!;
    expect([
      head.getAttribute('x'),
      head.getAttribute('y'),
      head.getAttribute('width'),
      head.getAttribute('height'),
      head.getAttribute('rx'),
    ]).toEqual(['5', '6', '14', '12', '3.5']);
    expect([...svg.querySelectorAll('path')].map((p) => p.getAttribute('d'))).toEqual([
      'M3 11.5V14.5A1.5 1.5 0 0 0 4.5 16H5',
      'M21 11.5V14.5A1.5 1.5 0 0 1 19.5 16H19',
    ]);
  });

  it('takes a size and a class, and can be announced', () => {
    const { container } = render(<AssistantRobotIcon size={26} className="tab-icon" ariaHidden={false} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('26');
    expect(svg.getAttribute('class')).toBe('tab-icon');
    expect(svg.hasAttribute('aria-hidden')).toBe(false);
  });
});
