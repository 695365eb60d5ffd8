import { describe, expect, it } from 'vitest';
import { clampRightSidebarWidth } from '../../workspace';
import { workbenchStateText } from './IdeWorkbenchArea';
import { clampOutputFraction, defaultOutputFraction, outputFractionKey, readOutputFraction } from './outputFraction';

const storageWith = (text: string | null) => ({ getItem: (key: string) => (key === outputFractionKey ? text : null) });

describe('clampOutputFraction', () => {
  it.each([
    // area 500 px: between 120/500 = 0.24 and 320/500 = 0.64
    { fraction: 0.35, height: 500, expected: 0.35 },
    { fraction: 0.1, height: 500, expected: 0.24 },
    { fraction: 0.9, height: 500, expected: 0.64 },
    { fraction: 0.64, height: 500, expected: 0.64 },
    // area 250 px: the 120 px minimum (0.48) outweighs the workbench's 180 px
    { fraction: 0.1, height: 250, expected: 0.48 },
    { fraction: 0.35, height: 250, expected: 0.48 },
    { fraction: 0.9, height: 250, expected: 0.48 },
    // no measured area: unchanged
    { fraction: 0.9, height: 0, expected: 0.9 },
    { fraction: 0.9, height: -10, expected: 0.9 },
    { fraction: 0.9, height: Number.NaN, expected: 0.9 },
    { fraction: 0.9, height: Number.POSITIVE_INFINITY, expected: 0.9 },
  ])('$fraction in a $height px area gives $expected', ({ fraction, height, expected }) => {
    expect(clampOutputFraction(fraction, height)).toBeCloseTo(expected, 10);
  });
});

describe('readOutputFraction', () => {
  it.each([
    { stored: null, expected: defaultOutputFraction },
    { stored: '', expected: defaultOutputFraction },
    { stored: 'abc', expected: 0.35 },
    { stored: 'Infinity', expected: 0.35 },
    { stored: '0.5', expected: 0.5 },
    // kept as stored; the first expansion clamps it to the area
    { stored: '0.9', expected: 0.9 },
  ])('stored $stored reads as $expected', ({ stored, expected }) => {
    expect(readOutputFraction(storageWith(stored))).toBe(expected);
  });

  it('reads the default when the storage throws', () => {
    const throwing = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(readOutputFraction(throwing)).toBe(0.35);
  });

  it('a stored 0.9 is clamped at the first expansion in a 500 px area', () => {
    expect(clampOutputFraction(readOutputFraction(storageWith('0.9')), 500)).toBeCloseTo(0.64, 10);
  });
});

describe('the right sidebar width in the editor row', () => {
  it.each([
    { width: 280, row: 600, expected: 280 },
    { width: 100, row: 600, expected: 160 },
    { width: 500, row: 600, expected: 400 },
    { width: 280, row: 300, expected: 160 },
    { width: 100, row: 300, expected: 160 },
  ])('$width px in a $row px row gives $expected px', ({ width, row, expected }) => {
    expect(clampRightSidebarWidth(width, row)).toBe(expected);
  });
});

describe('workbenchStateText', () => {
  it.each([
    { ready: false, root: '/home/me/s', desktop: true, first: 'Loading workspace…', lines: 1 },
    {
      ready: true,
      root: '/home/me/s',
      desktop: true,
      first: 'Open a file from the sidebar or use + to create a new file.',
      lines: 1,
    },
    { ready: true, root: '  ', desktop: true, first: 'Pick a workspace folder to use the IDE.', lines: 2 },
  ])('ready $ready, folder "$root"', ({ ready, root, desktop, first, lines }) => {
    const text = workbenchStateText(ready, root, desktop);
    expect(text[0]).toBe(first);
    expect(text).toHaveLength(lines);
  });

  it('names the shell or the browser preview when no folder is linked', () => {
    expect(workbenchStateText(true, '', true)[1]).toMatch(/^Open the Files sidebar and use the workspace folder control/);
    expect(workbenchStateText(true, '', false)[1]).toMatch(/The in-browser preview does not persist a workspace path\.$/);
  });
});
