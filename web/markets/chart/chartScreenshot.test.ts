// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { paintBoxAnnotations } from './chartScreenshot';
import { screenshotBoxStyle } from './chartTheme';
import { screenshotScale } from './screenshotBytes';

function element(left: number, top: number): HTMLElement {
  const el = document.createElement('div');
  el.getBoundingClientRect = () => ({
    left,
    top,
    right: 0,
    bottom: 0,
    width: 0,
    height: 0,
    x: left,
    y: top,
    toJSON: () => ({}),
  });
  return el;
}

function recordingCanvas() {
  const calls: unknown[][] = [];
  const context = {
    strokeStyle: '',
    fillStyle: '',
    lineWidth: 0,
    save: () => calls.push(['save']),
    restore: () => calls.push(['restore']),
    fillRect: (...args: number[]) => calls.push(['fill', ...args, context.fillStyle]),
    strokeRect: (...args: number[]) => calls.push(['stroke', ...args, context.strokeStyle, context.lineWidth]),
  };
  const canvas = { getContext: () => context } as unknown as HTMLCanvasElement;
  return { canvas, calls };
}

describe('paintBoxAnnotations', () => {
  it('paints each box of positive size offset by the chart area, at the capture scale capped at 2', () => {
    const { canvas, calls } = recordingCanvas();
    const scale = screenshotScale(3);
    const boxes = [
      { left: 10, top: 20, width: 30, height: 40 },
      { left: 5, top: 5, width: 0, height: 9 },
      { left: 1, top: 2, width: 3, height: 4 },
    ];
    paintBoxAnnotations(canvas, element(100, 50), element(110, 90), boxes, scale, 'light');
    const style = screenshotBoxStyle('light');
    expect(calls).toEqual([
      ['save'],
      ['fill', 40, 120, 60, 80, style.fillStyle],
      ['stroke', 40, 120, 60, 80, style.strokeStyle, 4],
      ['fill', 22, 84, 6, 8, style.fillStyle],
      ['stroke', 22, 84, 6, 8, style.strokeStyle, 4],
      ['restore'],
    ]);
  });

  it('paints nothing without a chart area, without boxes or without a 2D context', () => {
    const { canvas, calls } = recordingCanvas();
    const box = [{ left: 1, top: 1, width: 5, height: 5 }];
    paintBoxAnnotations(canvas, element(0, 0), null, box, 1, 'dark');
    paintBoxAnnotations(canvas, element(0, 0), element(0, 0), [], 1, 'dark');
    paintBoxAnnotations(
      { getContext: () => null } as unknown as HTMLCanvasElement,
      element(0, 0),
      element(0, 0),
      box,
      1,
      'dark',
    );
    expect(calls).toEqual([]);
  });
});
