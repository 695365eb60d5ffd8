// @vitest-environment jsdom
import { SearchQuery } from '@codemirror/search';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { IdeFolder, IdeTab } from '../../workspace';
import { copiedRanges, cutSelection, pasteClipboard, type ClipboardAccess } from './clipboard';
import { documentText, lineChanges } from './documentText';
import { definitionTarget, definitionLine, resolveImportTarget, type ImportNavigationContext } from './importNavigation';
import { AI_HIGHLIGHT_CLASS, aiLineHighlightExtension, usableLineNumbers } from './lineDecorations';
import { computeSearchStatistics, searchStatisticsText, type SearchStatistics } from './searchStatistics';
import { captureEditorUiState, restoreEditorUiState, savedScroll, savedSelection, userMoveListener } from './viewState';

beforeAll(() => {
  // jsdom lays nothing out; a mounted editor measures text ranges on its frames.
  const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= noRects;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

const tab = (tabId: string, title: string, content: string, folderId: string | null = null): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

const utils = tab(
  't-utils',
  'utils.py',
  [
    'import math',
    '',
    '',
    'def compute(x):',
    '    return x',
    '',
    'class Model:',
    '    pass',
    'def utils():',
    '    pass',
  ].join('\n'),
);
const signals = tab('t-signals', 'signals.py', 'def helper():\n    pass\n\nasync def fetch_bars():\n    pass\n', 'f-lib');
const folders: IdeFolder[] = [{ id: 'f-lib', name: 'lib', parentId: null }];

const mainLines = [
  'import utils', //                                  1
  'import utils as u', //                             2
  'from lib.signals import helper as h, fetch_bars', // 3
  'value = utils.compute(1)', //                      4
  'other = u.compute(2)', //                          5
  'flag = True', //                                   6
  'h()', //                                           7
  'async def local_job():', //                        8
  '    return self.x', //                             9
  'local_job()', //                                  10
  'u.Model()', //                                    11
  'missing()', //                                    12
  'fetch_bars()', //                                 13
];
const main = tab('t-main', 'main.py', mainLines.join('\n'));
const context: ImportNavigationContext = { tabId: main.tabId, tabs: [main, utils, signals], folders };
const state = EditorState.create({ doc: main.content });

/** The document offset of the n-th occurrence (from 0) of `needle` on the 1-based line, plus `into` characters. */
function at(line1: number, needle: string, into = 0, occurrence = 0): number {
  const line = state.doc.line(line1);
  let column = -1;
  for (let i = 0; i <= occurrence; i++) column = line.text.indexOf(needle, column + 1);
  if (column < 0) throw new Error(`${needle} is not on line ${line1}`);
  return line.from + column + into;
}
const span = (line1: number, needle: string, occurrence = 0) => ({
  from: at(line1, needle, 0, occurrence),
  to: at(line1, needle, needle.length, occurrence),
});

describe('resolveImportTarget', () => {
  it.each([
    ['the module of an import line, without a line', at(1, 'utils', 2), { tabId: 't-utils', ...span(1, 'utils') }],
    ['an aliased import, marked with its alias', at(2, 'utils', 1), { tabId: 't-utils', ...span(2, 'utils as u') }],
    [
      'compute in utils.compute(): the module, without a line',
      at(4, 'compute', 3),
      { tabId: 't-utils', ...span(4, 'utils.compute') },
    ],
    [
      'compute in u.compute() after import utils as u',
      at(5, 'compute', 3),
      { tabId: 't-utils', ...span(5, 'compute'), goToLine1: 4 },
    ],
    ['a from-imported name under its alias', at(7, 'h'), { tabId: 't-signals', ...span(7, 'h'), goToLine1: 1 }],
    ['a from-imported async def', at(13, 'fetch_bars', 4), { tabId: 't-signals', ...span(13, 'fetch_bars'), goToLine1: 4 }],
    ['an async def of the same file', at(10, 'local_job', 2), { tabId: 't-main', ...span(10, 'local_job'), goToLine1: 8 }],
    ['a class through an alias', at(11, 'Model', 1), { tabId: 't-utils', ...span(11, 'Model'), goToLine1: 7 }],
  ])('%s', (_, position, expected) => {
    expect(resolveImportTarget(state, position, context)).toEqual(expected);
  });

  it.each([
    ['True', at(6, 'True', 1)],
    ['self', at(9, 'self', 1)],
    ['a name defined nowhere', at(12, 'missing', 2)],
    ['the dot between two names', at(5, '.')],
    ['the space after a name', at(6, ' ')],
  ])('has no target on %s', (_, position) => {
    expect(resolveImportTarget(state, position, context)).toBeNull();
  });

  it('has no target while the editor shows a tab the workspace does not hold', () => {
    expect(resolveImportTarget(state, at(5, 'compute', 3), { ...context, tabId: 't-gone' })).toBeNull();
  });
});

describe('definitionTarget', () => {
  it.each([
    ['x.y as a plain list item', 'import os, utils\nutils.compute()', 'compute', { tabId: 't-utils', goToLine1: 4 }],
    ['an alias in a list', 'import os, utils as w\nw.compute()', 'compute', { tabId: 't-utils', goToLine1: 4 }],
    ['an alias in lower case, to the name of its module', 'import utils as U\nu()', 'u', { tabId: 't-utils', goToLine1: 9 }],
    ['an alias of a list item, exact case only', 'import os, utils as U\nu()', 'u', null],
    ['a relative from-import', 'from .signals import helper\nhelper()', 'helper', null],
    [
      'a parenthesised from-import',
      'from lib.signals import (helper)\nhelper()',
      'helper',
      { tabId: 't-signals', goToLine1: 1 },
    ],
    ['a dotted alias followed by more segments', 'import lib.signals as s\ns.x.helper()', 'helper', null],
    [
      'a dotted alias with the name next',
      'import lib.signals as s\ns.helper()',
      'helper',
      { tabId: 't-signals', goToLine1: 1 },
    ],
    ['cls', 'class A:\n    def m(cls):\n        cls.m()', 'm', null],
  ])('%s', (_, text, word, expected) => {
    const doc = EditorState.create({ doc: text });
    const lastLine = doc.doc.line(doc.doc.lines);
    const position = lastLine.from + lastLine.text.lastIndexOf(word);
    const target = definitionTarget(doc, position, { ...context, tabs: [{ ...main, content: text }, utils, signals] });
    expect(target === null ? null : { tabId: target.tabId, goToLine1: target.goToLine1 }).toEqual(expected);
  });

  it('finds a definition line by the literal name, at a word boundary', () => {
    const lines = ['def compute_all():', 'class computeX:', '  async   def compute(a):', 'def compute(b):'];
    expect(definitionLine(lines, 'compute')).toBe(3);
    expect(definitionLine(['def a.b():'], 'a.b')).toBe(1);
    expect(definitionLine(['def aXb():'], 'a.b')).toBeNull();
  });

  it('has no target in a workspace without modules', () => {
    const text = tab('t-notes', 'notes.txt', 'def f():\n    f()');
    const doc = EditorState.create({ doc: text.content });
    expect(definitionTarget(doc, doc.doc.length - 2, { tabId: text.tabId, tabs: [text], folders: [] })).toBeNull();
  });
});

describe('editor view state', () => {
  afterEach(() => vi.useRealTimers());

  function mountedView(doc: string) {
    const parent = document.createElement('div');
    document.body.appendChild(parent);
    const view = new EditorView({ state: EditorState.create({ doc }), parent });
    return {
      view,
      [Symbol.dispose]: () => {
        view.destroy();
        parent.remove();
      },
    };
  }

  it('captures scroll offsets, anchor, head and the line of the anchor', () => {
    using mounted = mountedView('one\ntwo\nthree');
    const { view } = mounted;
    view.dispatch({ selection: EditorSelection.single(9, 5) });
    view.scrollDOM.scrollTop = 40;
    view.scrollDOM.scrollLeft = 3;
    expect(captureEditorUiState(view)).toEqual({ scrollTop: 40, scrollLeft: 3, anchor: 9, head: 5, line1: 3 });
  });

  it('restores the selection, then the scroll over two frames and a microtask', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame'] });
    using mounted = mountedView('one\ntwo\nthree');
    const { view } = mounted;
    const done = vi.fn();
    const saved = { scrollTop: 120, scrollLeft: 'x', anchor: 4, head: 7, line1: 2 };
    expect(restoreEditorUiState(view, saved, done)).toEqual({ top: 120, left: 0 });
    expect(view.state.selection.main).toMatchObject({ anchor: 4, head: 7 });
    expect(done).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(view.scrollDOM.scrollTop).toBe(120);
    view.scrollDOM.scrollTop = 0;
    vi.advanceTimersToNextFrame();
    expect(view.scrollDOM.scrollTop).toBe(120);
    view.scrollDOM.scrollTop = 0;
    expect(done).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(view.scrollDOM.scrollTop).toBe(120);
    expect(done).toHaveBeenCalledOnce();
  });

  it('ignores a saved selection past the end of a document that has shrunk since', () => {
    using mounted = mountedView('short');
    const { view } = mounted;
    const done = vi.fn();
    expect(restoreEditorUiState(view, { scrollTop: 50, scrollLeft: 0, anchor: 2, head: 400, line1: 9 }, done)).toBeNull();
    expect(view.state.selection.main).toMatchObject({ anchor: 0, head: 0 });
    expect(done).toHaveBeenCalledOnce();
  });

  it.each([
    ['a state that is not an object', 'x', null],
    ['negative offsets', { anchor: -1, head: 0 }, null],
    ['offsets that are not whole numbers', { anchor: 1.5, head: 2 }, null],
    ['a missing head', { anchor: 1 }, null],
    ['the end of the document', { anchor: 5, head: 5 }, { anchor: 5, head: 5 }],
    ['a backward selection', { anchor: 4, head: 1 }, { anchor: 4, head: 1 }],
  ])('reads %s', (_, saved, expected) => {
    const selection = savedSelection(EditorState.create({ doc: 'short' }), saved);
    expect(selection === null ? null : { anchor: selection.main.anchor, head: selection.main.head }).toEqual(expected);
  });

  it.each([
    ['a cursor key', { selection: EditorSelection.cursor(3), userEvent: 'select' }, true],
    ['a click', { selection: EditorSelection.cursor(3), userEvent: 'select.pointer' }, true],
    ['a typed key', { changes: { from: 0, insert: 'x' }, userEvent: 'input.type' }, true],
    ['a deletion', { changes: { from: 0, to: 1 }, userEvent: 'delete.backward' }, true],
    ['an undo', { changes: { from: 0, insert: 'x' }, userEvent: 'undo' }, true],
    ['a restore', { selection: EditorSelection.cursor(3) }, false],
    ['a text put in from outside', { changes: { from: 0, insert: 'x' } }, false],
    [
      'a typed key once the saved state is applied',
      { changes: { from: 0, insert: 'x' }, userEvent: 'input.type' },
      false,
      true,
    ],
  ] as const)('counts %s as the user moving: %s', (_, spec, moved, restored: boolean = false) => {
    const onMoved = vi.fn();
    const parent = document.createElement('div');
    const view = new EditorView({
      state: EditorState.create({ doc: 'one\ntwo', extensions: userMoveListener(onMoved, () => restored) }),
      parent,
    });
    view.dispatch(spec);
    expect(onMoved).toHaveBeenCalledTimes(moved ? 1 : 0);
    view.destroy();
  });

  it('counts a missing or non-numeric scroll offset as 0', () => {
    expect(savedScroll({ scrollTop: '10', scrollLeft: Number.NaN })).toEqual({ top: 0, left: 0 });
    expect(savedScroll({ scrollTop: 10.5, scrollLeft: 2 })).toEqual({ top: 10.5, left: 2 });
  });
});

describe('find statistics', () => {
  const doc = ['alpha beta', 'beta gamma', 'BETA'].join('\n');
  const statistics = (
    search: string,
    options: Partial<ConstructorParameters<typeof SearchQuery>[0]> = {},
    selection?: [number, number],
  ) =>
    computeSearchStatistics(
      EditorState.create({ doc, selection: selection && EditorSelection.single(...selection) }),
      new SearchQuery({ search, ...options }),
    );

  it.each<[string, SearchStatistics, string | null]>([
    ['blanks only', statistics('   '), null],
    ['an empty text', statistics(''), null],
    ['an invalid regular expression', statistics('(', { regexp: true }), 'Invalid pattern'],
    ['no match', statistics('delta'), 'No results'],
    ['matches ignoring case, none selected', statistics('beta'), '— of 3'],
    ['the selected second match', statistics('beta', {}, [11, 15]), '2 of 3'],
    ['case-sensitive', statistics('beta', { caseSensitive: true }, [6, 10]), '1 of 2'],
    ['a regular expression', statistics('b.t', { regexp: true }), '— of 3'],
  ])('%s', (_, computed, text) => {
    expect(searchStatisticsText(computed)).toBe(text);
  });

  it('stops counting at 1000 matches; a selected match past them shows —', () => {
    const many = Array.from({ length: 1500 }, () => 'hit').join('\n');
    const lastHit = many.length - 3;
    const state = EditorState.create({ doc: many, selection: EditorSelection.single(lastHit, many.length) });
    const counted = computeSearchStatistics(state, new SearchQuery({ search: 'hit' }));
    expect(counted).toEqual({ kind: 'many', total: 1000, current: null, capped: true });
    expect(searchStatisticsText(counted)).toBe('— of 1000+');
    const first = computeSearchStatistics(
      EditorState.create({ doc: many, selection: EditorSelection.single(4, 7) }),
      new SearchQuery({ search: 'hit' }),
    );
    expect(searchStatisticsText(first)).toBe('2 of 1000+');
  });

  it('shows exactly 1000 matches as capped', () => {
    const state = EditorState.create({ doc: 'x'.repeat(1000) });
    expect(searchStatisticsText(computeSearchStatistics(state, new SearchQuery({ search: 'x' })))).toBe('— of 1000+');
  });

  it('passes its texts through the phrases', () => {
    const phrase = (text: string) => `«${text}»`;
    expect(searchStatisticsText({ kind: 'invalid' }, phrase)).toBe('«Invalid pattern»');
    expect(searchStatisticsText({ kind: 'ok', total: 0, current: null }, phrase)).toBe('«No results»');
  });
});

describe('line numbers of the breakpoint gutter and the highlights', () => {
  it('drops 0, non-integers, duplicates and lines past the end, in ascending order', () => {
    const doc = EditorState.create({ doc: 'a\nb\nc' }).doc;
    expect(usableLineNumbers([3, 0, 2, 2, 1.5, -1, 4, Number.NaN, '2' as unknown as number], doc)).toEqual([2, 3]);
    expect(usableLineNumbers(undefined, doc)).toEqual([]);
  });
});

describe('clipboard', () => {
  const clipboard = (write: boolean, read: string | null = null) => {
    const written: string[] = [];
    const access: ClipboardAccess = {
      write: async (text) => {
        written.push(text);
        return write;
      },
      read: async () => read,
    };
    return { access, written };
  };
  const viewOf = (doc: string, ranges: [number, number][], readOnly = false) =>
    new EditorView({
      state: EditorState.create({
        doc,
        selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
        extensions: [EditorState.allowMultipleSelections.of(true), EditorState.readOnly.of(readOnly)],
      }),
    });

  it.each<[string, string, [number, number][], string]>([
    [
      'the selections joined by line breaks',
      'one\ntwo\nthree',
      [
        [0, 3],
        [8, 13],
      ],
      'one\nthree',
    ],
    [
      'the whole lines of empty cursors, each once, ascending',
      'one\ntwo\nthree',
      [
        [9, 9],
        [1, 1],
        [2, 2],
      ],
      'one\nthree',
    ],
    [
      'only the non-empty ranges when some are empty',
      'one\ntwo',
      [
        [0, 0],
        [4, 7],
      ],
      'two',
    ],
  ])('copies %s', (_, doc, ranges, expected) => {
    expect(copiedRanges(viewOf(doc, ranges).state).text).toBe(expected);
  });

  it('cuts whole lines with their line breaks, the last one without', async () => {
    const view = viewOf('one\ntwo\nthree', [
      [1, 1],
      [10, 10],
    ]);
    const { access, written } = clipboard(true);
    await cutSelection(view, access);
    expect(written).toEqual(['one\nthree']);
    expect(view.state.doc.toString()).toBe('two\n');
  });

  it.each([
    ['a refused write', false, false, 'one\ntwo'],
    ['a read-only editor', true, true, 'one\ntwo'],
  ])('removes nothing on %s', async (_, write, readOnly, expected) => {
    const view = viewOf('one\ntwo', [[0, 3]], readOnly);
    await cutSelection(view, clipboard(write).access);
    expect(view.state.doc.toString()).toBe(expected);
  });

  it.each([
    ['the clipboard text in place of the selection', 'pasted', false, 'pasted\ntwo'],
    ['nothing for a refused read', null, false, 'one\ntwo'],
    ['nothing on a read-only editor', 'pasted', true, 'one\ntwo'],
  ])('pastes %s', async (_, text, readOnly, expected) => {
    const view = viewOf('one\ntwo', [[0, 3]], readOnly);
    await pasteClipboard(view, clipboard(true, text).access);
    expect(view.state.doc.toString()).toBe(expected);
  });
});

describe('documentText', () => {
  it("equals the document's own text through edits of a large document, sharing what did not change", () => {
    let doc = EditorState.create({ doc: Array.from({ length: 5000 }, (_, i) => `line ${i}`).join('\n') }).doc;
    expect(doc.children).not.toBeNull();
    expect(documentText(doc)).toBe(doc.toString());
    const edits: [number, number, string][] = [
      [doc.length, doc.length, 'x'],
      [0, 0, 'first\n'],
      [100, 300, ''],
      [2000, 2001, 'a\nb\nc'],
      [0, doc.length - 50, ''],
      [0, 0, '\n'],
    ];
    for (const [from, to, insert] of edits) {
      const before = doc;
      doc = doc.replace(from, Math.min(to, doc.length), EditorState.create({ doc: insert }).doc);
      expect(documentText(doc)).toBe(doc.toString());
      expect(documentText(before)).toBe(before.toString());
    }
    expect(documentText(EditorState.create({ doc: '' }).doc)).toBe('');
  });
});

describe('lineChanges', () => {
  const numbered = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join('\n');
  it.each([
    { name: 'the same text', current: 'a\nb', next: 'a\nb', cursor: 2, after: 2 },
    { name: 'an empty document filled', current: '', next: 'x = 1\n', cursor: 0, after: 0 },
    { name: 'lines added above and below the cursor', current: 'a\nb\nc', next: 'top\na\nb\nc\nend', cursor: 3, after: 7 },
    { name: 'lines removed above, changed below', current: 'x\ny\na\nb\nc', next: 'a\nb\nC', cursor: 6, after: 2 },
    { name: 'no line break at the end', current: 'a\nb', next: 'a\nb!', cursor: 1, after: 1 },
    {
      name: 'a line changed among many',
      current: numbered(3000),
      next: numbered(3000).replace('line 2999', 'last'),
      cursor: 7,
      after: 7,
    },
    {
      name: 'more changed lines than are matched one by one: one span, the cursor inside it at its start',
      current: numbered(5000),
      next: numbered(5000).replace(/line/g, 'row'),
      cursor: 2,
      after: 0,
    },
  ])('$name: gives the next text and keeps the cursor where its line did not change', ({ current, next, cursor, after }) => {
    const state = EditorState.create({ doc: current, selection: { anchor: cursor } });
    const changed = state.update({ changes: lineChanges(current, next) }).state;
    expect(changed.doc.toString()).toBe(next);
    expect(changed.selection.main.head).toBe(after);
  });
});

describe('assistant line highlight', () => {
  it('marks the usable lines and keeps them by number when lines are inserted above', () => {
    const parent = document.createElement('div');
    document.body.appendChild(parent);
    const view = new EditorView({
      state: EditorState.create({ doc: 'one\ntwo\nthree', extensions: aiLineHighlightExtension([2, 0, 2.5, 9]) }),
      parent,
    });
    const marked = () => [...parent.querySelectorAll(`.${AI_HIGHLIGHT_CLASS}`)].map((line) => line.textContent);
    expect(marked()).toEqual(['two']);
    view.dispatch({ changes: { from: 0, insert: 'zero\n' } });
    expect(marked()).toEqual(['one']);
    view.destroy();
    parent.remove();
  });

  it('adds nothing without a usable line number', () => {
    expect(aiLineHighlightExtension([0, -3, 1.5])).toEqual([]);
    expect(aiLineHighlightExtension(undefined)).toEqual([]);
  });
});
