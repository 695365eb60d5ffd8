import { describe, expect, it } from 'vitest';
import { stripPieces, tabsInView, UNMEASURED_TABS } from './tabWindow';

describe('tabsInView', () => {
  it.each([
    { case: 'at the start', scrollLeft: 0, width: 500, count: 100, range: { first: 0, end: 6 } },
    { case: 'scrolled into the middle', scrollLeft: 1000, width: 500, count: 100, range: { first: 9, end: 16 } },
    { case: 'at the end', scrollLeft: 9500, width: 500, count: 100, range: { first: 94, end: 100 } },
    { case: 'fewer tabs than the view holds', scrollLeft: 0, width: 5000, count: 3, range: { first: 0, end: 3 } },
    {
      case: 'a scroll past the end (tabs just closed)',
      scrollLeft: 9500,
      width: 500,
      count: 10,
      range: { first: 10, end: 10 },
    },
    { case: 'no tabs', scrollLeft: 0, width: 500, count: 0, range: { first: 0, end: 0 } },
  ])('$case', ({ scrollLeft, width, count, range }) => {
    expect(tabsInView(count, scrollLeft, width, 100, 1)).toEqual(range);
  });

  it.each([
    { case: 'a strip with no width (hidden)', width: 0, pitch: 100 },
    { case: 'no tab measured yet', width: 500, pitch: 0 },
    { case: 'a pitch that is not a number', width: 500, pitch: Number.NaN },
  ])('shows the first tabs for $case', ({ width, pitch }) => {
    expect(tabsInView(500, 0, width, pitch, 4)).toEqual({ first: 0, end: UNMEASURED_TABS });
    expect(tabsInView(3, 0, width, pitch, 4)).toEqual({ first: 0, end: 3 });
  });
});

describe('stripPieces', () => {
  it.each([
    { case: 'every tab in range', count: 3, range: { first: 0, end: 3 }, kept: [], pieces: ['0', '1', '2'] },
    {
      case: 'a run in the middle',
      count: 10,
      range: { first: 4, end: 6 },
      kept: [],
      pieces: ['gap 0+4', '4', '5', 'gap 6+4'],
    },
    {
      case: 'a kept tab before the run',
      count: 10,
      range: { first: 6, end: 8 },
      kept: [2],
      pieces: ['gap 0+2', '2', 'gap 3+3', '6', '7', 'gap 8+2'],
    },
    {
      case: 'kept tabs at both ends, one inside the run and one missing',
      count: 10,
      range: { first: 4, end: 6 },
      kept: [9, 0, 5, -1],
      pieces: ['0', 'gap 1+3', '4', '5', 'gap 6+3', '9'],
    },
    {
      case: 'a kept tab next to the run',
      count: 5,
      range: { first: 0, end: 2 },
      kept: [2],
      pieces: ['0', '1', '2', 'gap 3+2'],
    },
    { case: 'an index past the end', count: 2, range: { first: 0, end: 2 }, kept: [7], pieces: ['0', '1'] },
    {
      case: 'the range of a longer list (tabs just closed)',
      count: 58,
      range: { first: 50, end: 60 },
      kept: [3],
      pieces: ['gap 0+3', '3', 'gap 4+46', ...['50', '51', '52', '53', '54', '55', '56', '57']],
    },
    { case: 'every tab closed', count: 0, range: { first: 50, end: 60 }, kept: [0], pieces: [] },
  ])('$case', ({ count, range, kept, pieces }) => {
    const shown = stripPieces(count, range, kept).map((piece) =>
      piece.kind === 'tab' ? String(piece.index) : `gap ${piece.from}+${piece.count}`,
    );
    expect(shown).toEqual(pieces);
  });
});
