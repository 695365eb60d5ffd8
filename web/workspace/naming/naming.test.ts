// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { resetBrowserShell } from '../../frame';
import {
  buildWorkspaceCompletionData,
  findWorkspaceModule,
  flatModuleFilename,
  folderChain,
  modulePathOf,
  parentModulePath,
  resolveRelativeModule,
  workspaceModuleIndex,
} from './modulePaths';
import { dottedWordAt, importNames, importNameSpans, importTargetAt, trimSpan, type ImportDocument } from './importTargets';
import { safeFileName, safeFolderSegment } from './safeNames';
import { describeError, isDesktopShell } from './shellChecks';
import type { IdeFolder, IdeTab } from './types';

const folders: IdeFolder[] = [
  { id: 'f-lib', name: 'lib', parentId: null },
  { id: 'f-util', name: 'util', parentId: 'f-lib' },
  { id: 'f-space', name: 'my data', parentId: null },
  { id: 'f-loop-a', name: 'a', parentId: 'f-loop-b' },
  { id: 'f-loop-b', name: 'b', parentId: 'f-loop-a' },
];
const tab = (tabId: string, title: string, folderId: string | null = null, content = ''): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

describe('safe names', () => {
  it.each([
    ['strategy.py', 'strategy.py'],
    ['  spaced.py  ', 'spaced.py'],
    ['C:\\proj\\.env', 'env'],
    ['', 'untitled'],
    [undefined, 'untitled'],
    ['...', 'untitled'],
    ['dir/sub/file.py', 'file.py'],
    ['a:b*c?d"e<f>g|h.py', 'a_b_c_d_e_f_g_h.py'],
    ['data.json.py', 'data.json'],
    ['Notes.MD.PY', 'Notes.MD'],
    ['conf.toml.py', 'conf.toml'],
    ['plain.json', 'plain.json'],
  ])('safeFileName(%j) is %j', (title, expected) => {
    expect(safeFileName(title)).toBe(expected);
  });

  it.each([
    ['lib', 'lib'],
    ['my data\tset', 'my_data_set'],
    ['...', 'folder'],
    ['.hidden.', 'hidden'],
    [undefined, 'folder'],
    [null, 'folder'],
    ['a/b\\c:d', 'a_b_c_d'],
    ['x'.repeat(250), 'x'.repeat(200)],
  ])('safeFolderSegment(%j) is %j', (name, expected) => {
    expect(safeFolderSegment(name)).toBe(expected);
  });
});

describe('module paths', () => {
  it('walks folder chains root first and survives cycles and dangling links', () => {
    expect(folderChain('f-util', folders).map((f) => f.id)).toEqual(['f-lib', 'f-util']);
    expect(folderChain('f-loop-a', folders).map((f) => f.id)).toEqual(['f-loop-b', 'f-loop-a']);
    expect(folderChain('missing', folders)).toEqual([]);
    expect(folderChain(null, folders)).toEqual([]);
  });

  it.each([
    ['signals.py', 'f-util', 'lib.util.signals', 'lib.util.signals.py'],
    ['Signals.PY', 'f-lib', 'lib.Signals', 'lib.Signals.py'],
    ['data.json.py', null, null, 'data.json'],
    ['data.json.py', 'f-lib', null, 'lib.data.json'],
    ['notes.md', 'f-lib', null, 'lib.notes.md'],
    ['main.py', null, 'main', 'main.py'],
    ['orphan.py', 'gone', 'orphan', 'orphan.py'],
    ['x.py', 'f-space', 'my_data.x', 'my_data.x.py'],
    [' .py', null, null, 'py'],
  ])('%j in %j: module %j, flat name %j', (title, folderId, modulePath, flat) => {
    const t = tab('t', title, folderId);
    expect(modulePathOf(t, folders)).toBe(modulePath);
    expect(flatModuleFilename(t, folders)).toBe(flat);
  });

  it('flat names without a folder list keep the safe file name', () => {
    expect(flatModuleFilename(tab('t', 'a.py', 'f-lib'), null)).toBe('a.py');
  });

  it.each([
    ['.x', 'lib.util.signals', 'lib.util.x'],
    ['..x', 'lib.util.signals', 'lib.x'],
    ['...x', 'lib.util.signals', null],
    ['.', 'lib.util.signals', 'lib.util'],
    ['.x', 'signals', 'x'],
    ['.', 'signals', null],
    ['..x', 'signals', null],
    ['  lib.util  ', null, 'lib.util'],
    ['', 'a.b', null],
    ['.x', null, null],
    ['.x-y', 'a.b', null],
    ['.x.y', 'a.b.c', 'a.b.x.y'],
  ])('resolveRelativeModule(%j, %j) is %j', (text, current, expected) => {
    expect(resolveRelativeModule(text, current)).toBe(expected);
  });

  it('parentModulePath drops the last segment', () => {
    expect(parentModulePath('a.b.c')).toBe('a.b');
    expect(parentModulePath('a')).toBeNull();
    expect(parentModulePath(null)).toBeNull();
  });

  it('finds modules ignoring case, and the longest leading module of a longer name', () => {
    const tabs = [tab('t1', 'signals.py', 'f-util'), tab('t2', 'Main.py'), tab('t3', 'readme.md'), tab('t4', 'main.py')];
    const index = workspaceModuleIndex(tabs, folders);
    expect([...index.entries()]).toEqual([
      ['lib.util.signals', 't1'],
      ['main', 't4'],
    ]);
    expect(findWorkspaceModule(index, 'LIB.UTIL.SIGNALS')).toBe('t1');
    expect(findWorkspaceModule(index, 'lib.util.signals.compute')).toBe('t1');
    expect(findWorkspaceModule(index, 'lib.util')).toBeNull();
    expect(findWorkspaceModule(index, '')).toBeNull();
    const libUtil = workspaceModuleIndex([tab('u', 'util.py', 'f-lib')], folders);
    expect(findWorkspaceModule(libUtil, 'lib.util.compute')).toBe('u');
  });

  it('builds the completion data: unique, sorted, folders that differ in case share one entry', () => {
    const withCase: IdeFolder[] = [
      { id: 'a', name: 'Lib', parentId: null },
      { id: 'b', name: 'lib', parentId: null },
      { id: 'c', name: 'util', parentId: 'a' },
    ];
    const tabs = [
      tab('1', 'zeta.py'),
      tab('2', 'Alpha.py'),
      tab('3', 'zeta.py'),
      tab('4', 'notes.md'),
      tab('5', 'io.py', 'b'),
      tab('6', 'core.py', 'a'),
      tab('7', 'x.py', 'c'),
    ];
    expect(buildWorkspaceCompletionData(tabs, withCase)).toEqual({
      rootModules: ['Alpha', 'zeta'],
      folderNames: ['Lib', 'Lib.util'],
      folderMembersMap: { lib: ['core', 'io', 'util'], 'lib.util': ['x'] },
    });
  });
});

describe('import lists and words', () => {
  it.each([
    [
      'a, b',
      [
        ['a', 0, 1],
        ['b', 3, 4],
      ],
    ],
    ['compute as c', [['compute', 0, 12]]],
    [
      '(x, y.z AS w)  # trailing',
      [
        ['x', 1, 2],
        ['y.z', 4, 12],
      ],
    ],
    ['', []],
    ['# only', []],
  ])('importNameSpans(%j)', (text, expected) => {
    expect(importNameSpans(text).map((s) => [s.name, s.start, s.end])).toEqual(expected);
  });

  it('importNames lists the names', () => {
    expect(importNames('os, lib.util as u, sys')).toEqual(['os', 'lib.util', 'sys']);
  });

  it.each([
    ['x = signals.compute(1)', 8, { start: 4, end: 19 }],
    ['x = signals.compute(1)', 19, { start: 4, end: 19 }],
    ['x = 1abc', 5, null],
    ['a..b', 1, null],
    ['abc', 4, null],
    ['abc', -1, null],
    ['  ', 1, null],
  ])('dottedWordAt(%j, %j)', (line, column, expected) => {
    expect(dottedWordAt(line, column)).toEqual(expected);
  });

  it('trimSpan drops the white space at both ends', () => {
    expect(trimSpan('  ab  ', 0, 6)).toEqual({ start: 2, end: 4 });
  });
});

describe('importTargetAt', () => {
  const tabs = [
    tab('signals', 'signals.py', 'f-util'),
    tab('helpers', 'helpers.py', 'f-lib'),
    tab('strategy', 'strategy.py', 'f-util'),
    tab('rootmod', 'rootmod.py'),
  ];
  const active = tabs[2] as IdeTab;
  const docOf = (lines: string[]): ImportDocument => ({
    lineAt(position: number) {
      let from = 0;
      for (const text of lines) {
        if (position <= from + text.length) return { from, text };
        from += text.length + 1;
      }
      throw new Error('out of range');
    },
  });
  const at = (line: string, marker: string, offsetInMarker = 0, lines: string[] = ['# first line', line]) => {
    const doc = docOf(lines);
    const lineFrom = lines[0] === line ? 0 : (lines[0] as string).length + 1;
    const position = lineFrom + line.indexOf(marker) + offsetInMarker;
    const hit = importTargetAt(doc, position, active, tabs, folders);
    return hit === null ? null : { tabId: hit.tabId, text: lines.join('\n').slice(hit.from, hit.to) };
  };

  it.each([
    ['from .signals import compute as c', 'compute', { tabId: 'signals', text: 'compute as c' }],
    ['from .signals import compute as c', 'signals', { tabId: 'signals', text: '.signals' }],
    ['from .signals import compute as c', 'from', { tabId: 'signals', text: '.signals' }],
    ['from .. import helpers', 'helpers', { tabId: 'helpers', text: 'helpers' }],
    ['from lib import helpers  # note', 'helpers', { tabId: 'helpers', text: 'helpers' }],
    ['from nowhere import rootmod', 'rootmod', { tabId: 'rootmod', text: 'rootmod' }],
    ['from nowhere import rootmod', 'nowhere', null],
    ['from .signals', 'signals', null],
    ['import lib.helpers as h, os', 'helpers', { tabId: 'helpers', text: 'lib.helpers as h' }],
    ['import os, rootmod', 'rootmod', { tabId: 'rootmod', text: 'rootmod' }],
    ['import os', 'os', null],
    ['    import rootmod', 'rootmod', { tabId: 'rootmod', text: 'rootmod' }],
    ['x = rootmod.compute(1)', 'compute', { tabId: 'rootmod', text: 'rootmod.compute' }],
    ['x = other.compute(1)', 'compute', null],
    ['Import rootmod', 'rootmod', { tabId: 'rootmod', text: 'rootmod' }],
  ])('%j at %j', (line, marker, expected) => {
    expect(at(line, marker, 1)).toEqual(expected);
  });

  it('gives nothing without an active tab, tabs or modules', () => {
    const doc = docOf(['import rootmod']);
    expect(importTargetAt(doc, 9, null, tabs, folders)).toBeNull();
    expect(importTargetAt(doc, 9, active, null, folders)).toBeNull();
    expect(importTargetAt(doc, 9, active, [tab('n', 'notes.md')], folders)).toBeNull();
  });
});

describe('shell checks', () => {
  afterEach(() => {
    delete window.__ORVANTELIX_SHELL__;
    delete window.__ORVANTELIX__;
    resetBrowserShell();
  });

  it('isDesktopShell is the frame check: the shell marker and its bridge', () => {
    expect(isDesktopShell()).toBe(false);
    window.__ORVANTELIX_SHELL__ = true;
    expect(isDesktopShell()).toBe(false);
    window.__ORVANTELIX__ = {
      invoke: async () => null,
      transformCallback: () => 1,
      unregisterCallback: () => undefined,
      runCallback: () => undefined,
    };
    expect(isDesktopShell()).toBe(true);
  });

  it.each([
    [undefined, 'Unknown error'],
    ['', 'Unknown error'],
    [new Error('disk full'), 'disk full'],
    [{ message: 'nope' }, 'nope'],
  ])('describeError(%j) is %j', (error, expected) => {
    expect(describeError(error)).toBe(expected);
  });
});
