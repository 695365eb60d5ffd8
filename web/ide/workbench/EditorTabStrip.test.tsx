// The editor's tab strip with hundreds of files open: the page holds the tabs in view, the active one and
// spacers for the others; scrolling brings the others in; select and close work on what it shows.

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorTabStrip, type EditorTabHead } from './EditorTabStrip';
import { UNMEASURED_TABS } from './tabWindow';

const TAB_PX = 160;

const headsOf = (count: number): EditorTabHead[] =>
  Array.from({ length: count }, (_, i) => ({ tabId: `t${i}`, title: `module_${i}.py` }));

function renderStrip(count: number, activeTabId: string) {
  const tabsScrollRef = createRef<HTMLDivElement>();
  const onSelect = vi.fn();
  const onClose = vi.fn();
  const strip = (tabs: number) => (
    <EditorTabStrip
      tabs={headsOf(tabs)}
      activeTabId={activeTabId}
      tabsScrollRef={tabsScrollRef}
      tabStripSensors={[]}
      onTabStripDragEnd={() => undefined}
      onOpenNewFileModal={() => undefined}
      closeTab={onClose}
      handleSelect={onSelect}
    />
  );
  const { rerender } = render(strip(count));
  return {
    strip: screen.getByRole('tablist', { name: 'Open files' }),
    onSelect,
    onClose,
    /** The same strip with only the first `tabs` tabs left open. */
    keepFirst: (tabs: number) => rerender(strip(tabs)),
  };
}

/** Lays the strip out as a browser would: `width` pixels wide, scrolled to `scrollLeft`, tabs of TAB_PX. */
function layOut(strip: HTMLElement, width: number, scrollLeft: number) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return new DOMRect(0, 0, this.hasAttribute('data-ide-tab-slot') ? TAB_PX : 0, 28);
  });
  Object.defineProperty(strip, 'clientWidth', { configurable: true, value: width });
  Object.defineProperty(strip, 'scrollLeft', { configurable: true, value: scrollLeft });
  act(() => void fireEvent.scroll(strip));
}

const shownIds = (strip: HTMLElement) =>
  [...strip.querySelectorAll('[data-ide-tab-id]')].map((tab) => tab.getAttribute('data-ide-tab-id'));
const spacerWidths = (strip: HTMLElement) =>
  [...strip.querySelectorAll<HTMLElement>('[data-testid="editor-tab-spacer"]')].map((spacer) => spacer.style.width);
/** The width of `count` tabs of 10rem with 0.25rem between them, as the page computes it. */
const spacer = (count: number) => `calc(${count * 10.25 - 0.25}rem)`;
const range = (first: number, end: number) => Array.from({ length: end - first }, (_, i) => `t${first + i}`);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the editor tab strip with many files open', () => {
  it('holds the tabs in view and the active one, spacers for the others, and follows the scroll', () => {
    const { strip } = renderStrip(200, 't150');
    // Not laid out yet: the first tabs, wider than any screen, and the active one.
    expect(shownIds(strip)).toEqual([...range(0, UNMEASURED_TABS), 't150']);

    layOut(strip, 800, 0);
    // Five tabs in view and four more on the right.
    expect(shownIds(strip)).toEqual([...range(0, 9), 't150']);
    expect(spacerWidths(strip)).toEqual([spacer(141), spacer(49)]);
    expect(strip.querySelector('[aria-current="page"]')?.getAttribute('data-ide-tab-id')).toBe('t150');

    layOut(strip, 800, 100 * TAB_PX);
    expect(shownIds(strip)).toEqual([...range(96, 109), 't150']);
    expect(spacerWidths(strip)).toEqual([spacer(96), spacer(41), spacer(49)]);

    layOut(strip, 800, 195 * TAB_PX);
    expect(shownIds(strip)).toEqual(['t150', ...range(191, 200)]);
  });

  it('selects and closes the tabs it shows, by their ids', () => {
    const { strip, onSelect, onClose } = renderStrip(200, 't0');
    layOut(strip, 800, 120 * TAB_PX);
    fireEvent.click(screen.getByTitle('module_121.py'));
    expect(onSelect).toHaveBeenCalledWith('t121');
    fireEvent.click(screen.getByRole('button', { name: 'Close module_122.py' }));
    expect(onClose).toHaveBeenCalledWith('t122');
    expect(onSelect).toHaveBeenCalledTimes(1);
    // The active tab is kept though scrolled away.
    expect(shownIds(strip)[0]).toBe('t0');
  });

  it('stays whole when the last tabs close while it is scrolled to its end', () => {
    const { strip, keepFirst } = renderStrip(200, 't0');
    layOut(strip, 800, 195 * TAB_PX);
    expect(shownIds(strip)).toEqual(['t0', ...range(191, 200)]);
    keepFirst(194);
    expect(shownIds(strip)).toEqual(['t0', ...range(191, 194)]);
    expect(spacerWidths(strip)).toEqual([spacer(190)]);
  });

  it('shows every tab of a short strip, without spacers', () => {
    const { strip } = renderStrip(4, 't2');
    layOut(strip, 800, 0);
    expect(shownIds(strip)).toEqual(range(0, 4));
    expect(spacerWidths(strip)).toEqual([]);
  });
});
