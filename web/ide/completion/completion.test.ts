// @vitest-environment jsdom
import { CompletionContext, type Completion, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { ensureSyntaxTree, indentUnit } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ideEditorExtensions, type IdeEditorExtensionOptions } from '../editor/ideEditorExtensions';
import { apiTypeMembers, stdlibModuleMembers, stdlibModuleNames } from './apiTables';
import { compareNames, mergeStrategyApiModules, mergeWorkspaceFolderMembers, strategyApiModuleMap } from './moduleMap';
import {
  createIdeCompletionSource,
  DETAIL_API,
  DETAIL_ORVANTELIX_API,
  DETAIL_VENV,
  DETAIL_VENV_WORKSPACE,
  DETAIL_WORKSPACE,
  DETAIL_WORKSPACE_FOLDER,
  isMemberAccess,
  MEMBER_CAP,
  pythonSnippets,
  resetModuleMemberCache,
} from './sources';

beforeAll(() => {
  const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= noRects;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

beforeEach(() => resetModuleMemberCache());

const workspace = {
  rootModules: ['helpers'],
  folderNames: ['strategies', 'myfolder', 'myfolder.sub'],
  folderMembersMap: { strategies: ['trend'], myfolder: ['alpha', 'sub'], 'myfolder.sub': ['beta'] },
};

/** An editor state with the IDE's extensions; "|" in the text marks the cursor. */
function stateAt(textWithCursor: string, options: IdeEditorExtensionOptions = {}) {
  const pos = textWithCursor.indexOf('|');
  const doc = textWithCursor.slice(0, pos) + textWithCursor.slice(pos + 1);
  const created = EditorState.create({ doc, selection: { anchor: pos }, extensions: ideEditorExtensions(options) });
  // A busy machine may leave the first parse unfinished; the state read next holds the finished tree.
  ensureSyntaxTree(created, doc.length, 10_000);
  return { state: created.update({}).state, pos };
}

function ideComplete(textWithCursor: string, options: IdeEditorExtensionOptions = {}, explicit = false) {
  const { state, pos } = stateAt(textWithCursor, options);
  return createIdeCompletionSource(options)(new CompletionContext(state, pos, explicit)) as CompletionResult | null;
}

const labels = (result: CompletionResult | null) => (result?.options ?? []).map((option) => option.label);
const details = (result: CompletionResult | null) => new Set((result?.options ?? []).map((option) => option.detail));

describe('the strategy API map', () => {
  it('has the ide modules, their public twins and the eight public modules', () => {
    expect(Object.keys(strategyApiModuleMap)).toHaveLength(38);
    expect(strategyApiModuleMap['orvantelix.backtest.ohlcv']).toEqual(strategyApiModuleMap['ide.backtest.ohlcv_module']);
    expect(strategyApiModuleMap['orvantelix.inputs']).toEqual(['params', 'apply_inputs_from_wire']);
    expect(strategyApiModuleMap['orvantelix.backtest.runtime']).toContain('zv_ohlcv');
  });

  it('lists the public names of the two packages first', () => {
    expect(strategyApiModuleMap.orvantelix).toEqual([
      'account',
      'backtest',
      'fama_french',
      'fundamentals',
      'indicator_series',
      'inputs',
      'account_module',
      'fundamentals_module',
      'indicator_series_module',
      'inputs_module',
      'factors_module',
    ]);
    expect(strategyApiModuleMap['orvantelix.backtest']).toEqual([
      'account',
      'indicator_series',
      'ohlcv',
      'account_module',
      'indicator_series_module',
      'ohlcv_module',
      'backtest_engine',
      'backtest_module',
      'backtrader_utils',
      'fundamentals_merge',
      'runtime',
      'clamp_indicator_period',
      'DEFAULT_RESULT_KEY',
      'ChartIndicatorSeries',
      'LineStyle',
      'Pane',
      'RenderKind',
      'SeriesEntry',
      'coerce_chart_time',
    ]);
  });

  it('merges folders and the API after the names already there, under the lower-case key, sorted', () => {
    const index = { MyFolder: ['zeta', 'Alpha'], ide: ['extra'] };
    const map = mergeStrategyApiModules(
      mergeWorkspaceFolderMembers(index, {
        rootModules: [],
        folderNames: [],
        folderMembersMap: { MyFolder: ['beta', 'zeta'] },
      }),
    );
    expect(map.myfolder).toEqual(['Alpha', 'beta', 'zeta']);
    expect(map.ide).toEqual([
      'account_module',
      'backtest',
      'extra',
      'factors_module',
      'fundamentals_module',
      'indicator_series_module',
      'inputs_module',
    ]);
    expect(index.ide).toEqual(['extra']);
    expect(mergeWorkspaceFolderMembers('not a map', undefined)).toEqual({});
    expect(['b', 'Á', 'a'].sort(compareNames)).toEqual(['Á', 'a', 'b']);
  });

  it('has the standard-library lists', () => {
    expect(stdlibModuleNames).toHaveLength(58);
    expect(Object.fromEntries(Object.entries(stdlibModuleMembers).map(([k, v]) => [k, v.length]))).toEqual({
      math: 56,
      datetime: 8,
      timezone: 5,
      typing: 21,
    });
  });
});

describe('import lines', () => {
  it.each([
    ['import pa|', { installedPackageNames: ['pandas'] }, ['pandas', 'pathlib'], DETAIL_VENV_WORKSPACE],
    ['import st|', { workspaceCompletionData: workspace }, ['statistics', 'strategies', 'string'], null],
    ['from myfolder import |', { workspaceCompletionData: workspace }, ['alpha', 'sub'], DETAIL_WORKSPACE],
    ['import myfolder.|', { workspaceCompletionData: workspace }, ['alpha', 'sub'], DETAIL_WORKSPACE],
  ] as const)('%s', (text, options, expected, detail) => {
    const result = ideComplete(text, options);
    expect(labels(result)).toEqual(expected);
    if (detail !== null) expect(details(result)).toEqual(new Set([detail]));
  });

  it('notes a workspace folder as such among the modules', () => {
    const result = ideComplete('import st|', { workspaceCompletionData: workspace });
    expect(result?.options.find((o) => o.label === 'strategies')?.detail).toBe(DETAIL_WORKSPACE_FOLDER);
    expect(result?.options.find((o) => o.label === 'string')?.detail).toBe(DETAIL_VENV_WORKSPACE);
    expect(result?.filter).toBe(false);
  });

  it('offers the public modules after "import orvantelix."', () => {
    const result = ideComplete('import orvantelix.|');
    expect(labels(result)).toEqual([
      'account',
      'account_module',
      'backtest',
      'factors_module',
      'fama_french',
      'fundamentals',
      'fundamentals_module',
      'indicator_series',
      'indicator_series_module',
      'inputs',
      'inputs_module',
    ]);
    expect(details(result)).toEqual(new Set([DETAIL_ORVANTELIX_API]));
    expect(result?.validFor).toBeDefined();
  });

  it('offers the names of "from orvantelix.backtest import "', () => {
    const result = ideComplete('from orvantelix.backtest import |');
    expect(labels(result)).toEqual([...(strategyApiModuleMap['orvantelix.backtest'] ?? [])].sort(compareNames));
    expect(details(result)).toEqual(new Set([DETAIL_VENV]));
    expect(labels(ideComplete('from orvantelix.backtest import Ser|'))).toEqual(['SeriesEntry']);
  });

  it('falls back to the installed packages, then to the snippets', () => {
    // "from x" where x is known nowhere else: the installed packages still answer on the module word.
    expect(labels(ideComplete('import zzz|', { installedPackageNames: ['Zzzpkg'] }))).toEqual(['zzzpkg']);
    expect(labels(ideComplete('from math import sqrt, fl|'))).toEqual(pythonSnippets.map((s) => s.label));
  });
});

describe('member accesses', () => {
  it.each([
    ['account.|', apiTypeMembers.PaperAccount],
    ['bar.close.|', ['__getitem__', '__len__']],
    ['zv_ohlcv.loa|', ['load_alpaca', 'load_b2']],
    // Prefix filtering keeps the field "low" beside the two loaders.
    ['zv_ohlcv.lo|', ['low', 'load_alpaca', 'load_b2']],
    ['x = PaperAccount.cas|', ['cash']],
    ['account.nothing_like_this|', apiTypeMembers.PaperAccount],
  ] as const)('%s', (text, expected) => {
    const result = ideComplete(text);
    expect(labels(result)).toEqual(expected);
    expect(details(result)).toEqual(new Set([DETAIL_API]));
  });

  it('offers all 43 members of the paper account', () => {
    expect(ideComplete('account.|')?.options).toHaveLength(43);
  });

  it('completes math from the fallback without an index entry and from the index with one', () => {
    expect(labels(ideComplete('import math\nmath.sq|'))).toEqual(['sqrt']);
    expect(labels(ideComplete('import math\nmath.sq|', { completionModules: { math: ['sqrtx', 'pi'] } }))).toEqual([
      'sqrtx',
    ]);
  });

  it('follows an import alias into the index', () => {
    const index = { numpy: ['array', 'zeros', 'linalg'] };
    expect(labels(ideComplete('import numpy as np\nnp.|', { completionModules: index }))).toEqual(index.numpy);
    expect(labels(ideComplete('import numpy as np\nnp.ze|', { completionModules: index }))).toEqual(['zeros']);
  });

  it('caps other members at 80 and offers them when the typed part matches nothing', () => {
    const names = Array.from({ length: 200 }, (_, i) => `name${i}`);
    const result = ideComplete('import numpy as np\nnp.qq|', { completionModules: { numpy: names } });
    expect(labels(result)).toEqual(names.slice(0, MEMBER_CAP));
  });

  it('offers the strategy API modules from right after the dot, for the editor to filter', () => {
    const result = ideComplete('import orvantelix.backtest as bt\nbt.ru|');
    expect(labels(result)).toContain('runtime');
    expect(result?.from).toBe('import orvantelix.backtest as bt\nbt.'.length);
  });

  it('is silent after an unknown dot, and Ctrl-Space there gives the enclosing scopes', () => {
    const text = 'def f():\n    local_value = 1\n    foo.|';
    expect(ideComplete(text)).toBeNull();
    const { state, pos } = stateAt(text);
    const context = new CompletionContext(state, pos, false);
    for (const source of state.languageDataAt<CompletionSource>('autocomplete', pos)) {
      if (source !== undefined) expect(labels((source(context) as CompletionResult | null) ?? null)).not.toContain('print');
    }
    expect(labels(ideComplete(text, {}, true))).toContain('local_value');
  });

  it('reuses the members found after the same dot, until the map gets other keys', () => {
    expect(labels(ideComplete('import numpy as np\nnp.|', { completionModules: { numpy: ['a'] } }))).toEqual(['a']);
    // Same keys: the list found for this line and dot stays in use.
    expect(labels(ideComplete('import numpy as np\nnp.|', { completionModules: { numpy: ['b'] } }))).toEqual(['a']);
    expect(labels(ideComplete('import numpy as np\nnp.|', { completionModules: { numpy: ['c'], pandas: ['d'] } }))).toEqual([
      'c',
    ]);
  });

  it('tells member accesses by the text before the cursor', () => {
    const cases: [string, boolean][] = [
      ['a.|', true],
      ['a.b|', true],
      ['a.  \n  |', true],
      ['a|', false],
      ['|', false],
      ['a. b|', false],
      ['x = 1.5 + y|', false],
    ];
    for (const [text, expected] of cases) {
      const { state, pos } = stateAt(text);
      expect([text, isMemberAccess(new CompletionContext(state, pos, false))]).toEqual([text, expected]);
    }
  });
});

describe('snippets and the language package', () => {
  it('Ctrl-Space on an empty line gives the eleven snippets beside the built-ins', () => {
    const text = 'x = 1\n|';
    const result = ideComplete(text, {}, true);
    expect(labels(result)).toEqual([
      'def',
      'adef',
      'class',
      'ifmain',
      'for',
      'while',
      'try',
      'with',
      'lambda',
      'import',
      'from',
    ]);
    const { state, pos } = stateAt(text);
    const context = new CompletionContext(state, pos, true);
    const all = state
      .languageDataAt<CompletionSource>('autocomplete', pos)
      .flatMap((source) => labels((source(context) as CompletionResult | null) ?? null));
    expect(all).toEqual(expect.arrayContaining(['print', 'x', 'def', 'ifmain']));
    expect(ideComplete(text)).toBeNull();
  });

  it('inserts a snippet with the line indentation plus one unit', () => {
    // The editor's basic setup makes the unit four spaces, as its tab size.
    const view = new EditorView({ doc: 'if x:\n    de', extensions: [indentUnit.of('    '), ideEditorExtensions()] });
    const snippet = pythonSnippets.find((s) => s.label === 'def') as Completion;
    const end = view.state.doc.length;
    (snippet.apply as (view: EditorView, completion: Completion, from: number, to: number) => void)(
      view,
      snippet,
      end - 2,
      end,
    );
    expect(view.state.doc.toString()).toBe('if x:\n    def name(params):\n        body');
    view.destroy();
  });

  it('completes with no index at all', () => {
    expect(labels(ideComplete('import ma|'))).toEqual(['math']);
    expect(labels(ideComplete('import math\nmath.fl|'))).toEqual(['floor']);
    expect(labels(ideComplete('from ide.backtest.runtime import zv_o|'))).toEqual(['zv_ohlcv', 'zv_ohlcv_by_symbol']);
  });
});
