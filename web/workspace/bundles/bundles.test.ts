import { describe, expect, it } from 'vitest';
import type { IdeFolder, IdeTab } from '../naming/types';
import {
  bundleEntryFile,
  COMPILE_NEEDS_MODULE_TEXT,
  compileRunnableBundle,
  INVALID_JSON_TEXT,
  isFlatFileName,
  isWorkspaceModuleRoot,
  NO_ACTIVE_FILE_TEXT,
  NOT_A_BUNDLE_TEXT,
  parseRunnableBundle,
  scanImports,
  stripLineComment,
  type RunnableBundle,
} from './runnableBundle';

const folders: IdeFolder[] = [
  { id: 'f-lib', name: 'lib', parentId: null },
  { id: 'f-util', name: 'util', parentId: 'f-lib' },
];

const tab = (tabId: string, title: string, content = '', folderId: string | null = null): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

const packages = [
  { name: 'Pandas', version: '2.2.0' },
  { name: 'numpy', version: '1.26.4' },
  { name: 'ta', version: 7 },
];

function compile(tabs: IdeTab[], entryId: string, extra: { getContentForTabId?: (id: string) => unknown } = {}) {
  const entryTab = tabs.find((t) => t.tabId === entryId);
  const result = compileRunnableBundle({
    entryTab,
    tabs,
    folders,
    packages,
    now: () => new Date(Date.UTC(2026, 5, 9, 12)),
    ...extra,
  });
  if (!result.ok) throw new Error(result.error);
  return result.artifact;
}

const modulePaths = (bundle: RunnableBundle) => bundle.files.map((file) => file.modulePath);

describe('scanImports', () => {
  const index = new Map<string, string>([
    ['main', 't-main'],
    ['x', 't-x'],
    ['lib.a', 't-a'],
    ['lib.util.signals', 't-sig'],
  ]);
  const paths = ['main', 'x', 'lib.a', 'lib.util.signals'];

  it.each([
    {
      what: 'an import list adds the outside root and the workspace module; aliases play no part',
      text: 'import numpy as np, lib.util.signals as s',
      at: 'main',
      ids: ['t-sig'],
      roots: ['numpy'],
    },
    {
      what: 'from . import x in a root module finds the root module x',
      text: 'from . import x',
      at: 'main',
      ids: ['t-x'],
      roots: [],
    },
    {
      what: 'from . import y without a module y makes y a root',
      text: 'from . import y',
      at: 'main',
      ids: [],
      roots: ['y'],
    },
    {
      what: 'from .missing import y inside lib.a offers lib, a workspace folder, so no root',
      text: 'from .missing import y',
      at: 'lib.a',
      ids: [],
      roots: [],
    },
    { what: 'os.path gives the root os', text: 'import os.path', at: 'main', ids: [], roots: ['os'] },
    { what: 'a name that starts with a digit is no root', text: 'import 9lives', at: 'main', ids: [], roots: [] },
    { what: 'importing the folder lib adds nothing', text: 'import lib', at: 'main', ids: [], roots: [] },
    {
      what: 'from a folder, a member module is found',
      text: 'from lib.util import signals',
      at: 'main',
      ids: ['t-sig'],
      roots: [],
    },
    {
      what: 'a from-line names its module as the root',
      text: 'from pandas import DataFrame',
      at: 'main',
      ids: [],
      roots: ['pandas'],
    },
    {
      what: 'comments and case are handled',
      text: 'IMPORT math  # import json\r\n# import re',
      at: 'main',
      ids: [],
      roots: ['math'],
    },
    { what: 'a from-line without import is skipped', text: 'from numpy', at: 'main', ids: [], roots: [] },
    {
      what: 'words that only begin like import are no imports',
      text: 'important = 1\nfromage = 2',
      at: 'main',
      ids: [],
      roots: [],
    },
  ])('$what', ({ text, at, ids, roots }) => {
    const scanned = scanImports(text, at, index, paths);
    expect([...scanned.workspaceTabIds]).toEqual(ids);
    expect([...scanned.externalRoots]).toEqual(roots);
  });

  it('the helpers: comment cut and module roots ignoring case', () => {
    expect(stripLineComment('import a # b # c')).toBe('import a ');
    expect(isWorkspaceModuleRoot('LIB', paths)).toBe(true);
    expect(isWorkspaceModuleRoot('li', paths)).toBe(false);
    expect(isWorkspaceModuleRoot('main', paths)).toBe(true);
  });
});

describe('compileRunnableBundle', () => {
  it('an entry without imports: one file, no roots, every installed package', () => {
    const bundle = compile([tab('t-main', 'main.py', 'x = 1\n'), tab('t-o', 'other.py')], 't-main');
    expect(bundle).toEqual({
      format: 'orvantelix-runnable-v1',
      createdAt: '2026-06-09T12:00:00.000Z',
      entryModulePath: 'main',
      entryFlatFilename: 'main.py',
      files: [{ modulePath: 'main', flatFilename: 'main.py', content: 'x = 1\n' }],
      externalImportRoots: [],
      idePackages: [],
      installedIdePackages: [
        { name: 'numpy', version: '1.26.4' },
        { name: 'Pandas', version: '2.2.0' },
        { name: 'ta', version: '' },
      ],
    });
    expect(Object.keys(bundle)).toEqual([
      'format',
      'createdAt',
      'entryModulePath',
      'entryFlatFilename',
      'files',
      'externalImportRoots',
      'idePackages',
      'installedIdePackages',
    ]);
  });

  it('modules importing each other, and one imported by several, are listed once, sorted by module path', () => {
    const tabs = [
      tab('t-main', 'main.py', 'import zeta\nimport lib.a\nimport pandas\nimport Numpy'),
      tab('t-z', 'zeta.py', 'import main\nfrom lib.util import signals'),
      tab('t-a', 'a.py', 'from .util import signals\nimport zeta', 'f-lib'),
      tab('t-sig', 'signals.py', 'import numpy', 'f-util'),
      tab('t-unused', 'unused.py', 'import requests'),
    ];
    const bundle = compile(tabs, 't-main');
    expect(modulePaths(bundle)).toEqual(['lib.a', 'lib.util.signals', 'main', 'zeta']);
    expect(bundle.files.map((file) => file.flatFilename)).toEqual(['lib.a.py', 'lib.util.signals.py', 'main.py', 'zeta.py']);
    expect(bundle.externalImportRoots).toEqual(['Numpy', 'numpy', 'pandas']);
    expect(bundle.idePackages).toEqual([
      { name: 'Pandas', version: '2.2.0' },
      { name: 'numpy', version: '1.26.4' },
    ]);
  });

  it('the active tab compiles with the live text; a data file is never part of a bundle', () => {
    const tabs = [
      tab('t-main', 'main.py', 'stored'),
      tab('t-data', 'data.json.py', 'x = 1'),
      tab('t-settings', 'settings.json', '{}'),
    ];
    const bundle = compile(tabs, 't-main', {
      getContentForTabId: (id) => (id === 't-main' ? 'import data\nimport settings\n' : undefined),
    });
    expect(bundle.files).toEqual([
      { modulePath: 'main', flatFilename: 'main.py', content: 'import data\nimport settings\n' },
    ]);
    expect(bundle.externalImportRoots).toEqual(['data', 'settings']);
  });

  it.each([
    { what: 'no entry', entryTab: undefined, error: NO_ACTIVE_FILE_TEXT },
    { what: 'a .txt entry', entryTab: tab('t-n', 'notes.txt', 'text'), error: COMPILE_NEEDS_MODULE_TEXT },
    { what: 'a data.json.py entry', entryTab: tab('t-d', 'data.json.py', 'x = 1'), error: COMPILE_NEEDS_MODULE_TEXT },
  ])('refuses $what', ({ entryTab, error }) => {
    const tabs = entryTab ? [entryTab] : [];
    expect(compileRunnableBundle({ entryTab, tabs, folders, packages: null })).toEqual({ ok: false, error });
  });
});

describe('parseRunnableBundle and bundleEntryFile', () => {
  const bundle = compile([tab('t-main', 'my-strategy.py', 'print(1)'), tab('t-x', 'my helper.py', 'y = 2')], 't-main');
  const withFiles = (files: unknown, extra: Record<string, unknown> = {}) => JSON.stringify({ ...bundle, files, ...extra });

  it('reads back a compiled bundle, names with "-" and blanks included', () => {
    const parsed = parseRunnableBundle(JSON.stringify(bundle, null, 2));
    expect(parsed).toEqual({ ok: true, artifact: bundle });
    expect(
      parseRunnableBundle(withFiles([...bundle.files, { modulePath: 'a', flatFilename: 'my helper.py', content: '' }])).ok,
    ).toBe(true);
    expect(bundleEntryFile(bundle)).toBe('print(1)');
  });

  it.each([
    { text: '', error: INVALID_JSON_TEXT },
    { text: undefined, error: INVALID_JSON_TEXT },
    { text: '[]', error: NOT_A_BUNDLE_TEXT },
    { text: 'null', error: NOT_A_BUNDLE_TEXT },
    { text: JSON.stringify({ ...bundle, format: 'orvantelix-runnable-v2' }), error: NOT_A_BUNDLE_TEXT },
  ])('refuses $text', ({ text, error }) => {
    expect(parseRunnableBundle(text)).toEqual({ ok: false, error });
  });

  it.each([
    { name: '../x.py', error: 'The bundle holds a file name that cannot be used: "../x.py"' },
    { name: 'a/b.py', error: 'The bundle holds a file name that cannot be used: "a/b.py"' },
    { name: 'a\\b.py', error: 'The bundle holds a file name that cannot be used: "a\\\\b.py"' },
    { name: '.x.py', error: 'The bundle holds a file name that cannot be used: ".x.py"' },
    { name: 'x.py\u0000', error: 'The bundle holds a file name that cannot be used: "x.py\\u0000"' },
    { name: '', error: 'The bundle holds a file name that cannot be used: ""' },
    { name: 'x'.repeat(253) + '.py', error: `The bundle holds a file name that cannot be used: "${'x'.repeat(253)}.py"` },
    { name: 42, error: 'The bundle holds a file name that cannot be used: 42' },
  ])('refuses the file name $name', ({ name, error }) => {
    const files = [...bundle.files, { modulePath: 'x', flatFilename: name, content: '' }];
    expect(parseRunnableBundle(withFiles(files))).toEqual({ ok: false, error });
  });

  it.each([
    { entry: '../main.py', error: `The bundle's entry file name cannot be used: "../main.py"` },
    { entry: 'settings.json', error: `The bundle's entry file name cannot be used: "settings.json"` },
    { entry: undefined, error: `The bundle's entry file name cannot be used: undefined` },
  ])('refuses the entry name $entry', ({ entry, error }) => {
    expect(parseRunnableBundle(withFiles(bundle.files, { entryFlatFilename: entry }))).toEqual({ ok: false, error });
  });

  it('bounds the file count and the total size', () => {
    const file = (i: number) => ({ modulePath: `m${i}`, flatFilename: `m${i}.py`, content: 'é' });
    const limits = { maxFiles: 3, maxTotalBytes: 6 };
    expect(parseRunnableBundle(withFiles([1, 2, 3].map(file)), limits).ok).toBe(true);
    expect(parseRunnableBundle(withFiles([1, 2, 3, 4].map(file)), limits)).toEqual({
      ok: false,
      error: 'The bundle holds more than 3 files.',
    });
    expect(parseRunnableBundle(withFiles([file(1), { ...file(2), content: 'ééé' }]), limits)).toEqual({
      ok: false,
      error: "The bundle's files are larger than 0 MiB.",
    });
    const many = Array.from({ length: 2001 }, (_, i) => file(i));
    expect(parseRunnableBundle(withFiles(many))).toEqual({ ok: false, error: 'The bundle holds more than 2000 files.' });
  });

  it('flat names: up to 255 bytes, further dots and blanks fine', () => {
    expect(isFlatFileName('x'.repeat(252) + '.py')).toBe(true);
    expect(isFlatFileName('é'.repeat(127) + '.py')).toBe(false);
    expect(isFlatFileName('lib.util.my signals.py')).toBe(true);
    expect(isFlatFileName('..')).toBe(false);
    expect(isFlatFileName('x\ty.py')).toBe(false);
  });

  it.each([
    { what: 'not an object', artifact: 'text', entry: null },
    { what: 'no files list', artifact: { ...bundle, files: 'x' }, entry: null },
    { what: 'an empty files list', artifact: { ...bundle, files: [] }, entry: null },
    {
      what: 'a wrong entry flat name but a matching module path',
      artifact: { ...bundle, entryFlatFilename: 'other.py' },
      entry: 'print(1)',
    },
    {
      what: 'an entry whose content is not text',
      artifact: { ...bundle, files: [{ modulePath: 'my-strategy', flatFilename: 'my-strategy.py', content: 3 }] },
      entry: null,
    },
    {
      what: 'neither name matching',
      artifact: { ...bundle, entryFlatFilename: 'o.py', entryModulePath: 'o' },
      entry: null,
    },
  ])('bundleEntryFile: $what', ({ artifact, entry }) => {
    expect(bundleEntryFile(artifact)).toBe(entry);
  });
});
