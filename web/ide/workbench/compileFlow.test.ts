import { describe, expect, it, vi } from 'vitest';
import { joinPathParts } from '../../frame/shell/testing/pathDouble';
import type { IdeTab } from '../../workspace';
import { defaultStrategyTemplate } from '../../workspace';
import { bundleFileName, COMPILE_TEXTS, runCompileFlow, type CompileFlowDeps } from './compileFlow';

const strategy = defaultStrategyTemplate;
const entry: IdeTab = { tabId: 't-main', title: 'mystrategy.py', content: 'stale', folderId: null };
const helper: IdeTab = { tabId: 't-help', title: 'helper.py', content: 'x = 1\n', folderId: null };

function setUp(overrides: Partial<CompileFlowDeps> = {}) {
  const messages: string[] = [];
  const written: Array<{ path: string; text: string }> = [];
  const deps: CompileFlowDeps = {
    ready: true,
    activeTab: entry,
    tabs: [entry, helper],
    folders: [],
    packages: [{ name: 'numpy', version: '1.0' }],
    workspaceRootPath: '/home/user/ws',
    liveText: () => `import helper\nimport numpy\n${strategy}`,
    isDesktopShell: () => true,
    documentsDir: async () => '/home/user/Documents',
    joinPath: async (...parts) => joinPathParts(parts),
    saveDialog: vi.fn(async (options) => options.defaultPath ?? null),
    writeTextFile: async (path, text) => void written.push({ path, text }),
    message: (text) => void messages.push(text),
    ...overrides,
  };
  return { deps, messages, written };
}

describe('the Compile command', () => {
  it.each([
    { what: 'no active tab', overrides: { activeTab: undefined }, text: COMPILE_TEXTS.noFile },
    { what: 'a workspace not ready', overrides: { ready: false }, text: COMPILE_TEXTS.noFile },
    { what: 'a plain browser', overrides: { isDesktopShell: () => false }, text: COMPILE_TEXTS.notDesktop },
    {
      what: 'a .txt tab',
      overrides: { activeTab: { ...entry, title: 'notes.txt' } },
      text: 'Compile only applies to .py files.',
    },
    {
      what: 'a data.json tab saved as .py',
      overrides: { activeTab: { ...entry, title: 'data.json.py' } },
      text: COMPILE_TEXTS.notPython,
    },
    {
      what: 'a live text without on_finish',
      overrides: { liveText: () => 'def on_init():\n  pass\ndef on_bar(bar):\n  pass\n' },
      text: 'Compile requires the Orvantelix strategy template: top-level def on_init(), def on_bar(...), and def on_finish(). Use a new .py file or match the default template.',
    },
  ])('refuses $what with its message and writes nothing', async ({ overrides, text }) => {
    const { deps, messages, written } = setUp(overrides);
    expect(await runCompileFlow(deps)).toBeNull();
    expect(messages).toEqual([text]);
    expect(written).toEqual([]);
    expect(deps.saveDialog).not.toHaveBeenCalled();
  });

  it('saves the bundle of the live text and its imported module in the workspace folder', async () => {
    const { deps, messages, written } = setUp();
    expect(await runCompileFlow(deps)).toBe('/home/user/ws/mystrategy.morvex.json');
    expect(deps.saveDialog).toHaveBeenCalledWith({
      title: 'Save runnable bundle',
      defaultPath: '/home/user/ws/mystrategy.morvex.json',
      filters: [
        { name: 'Orvantelix runnable (JSON)', extensions: ['json'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
    expect(messages).toEqual(['Runnable bundle saved.']);
    const text = written[0]!.text;
    const bundle = JSON.parse(text);
    expect(text).toBe(JSON.stringify(bundle, null, 2));
    expect(bundle.entryFlatFilename).toBe('mystrategy.py');
    expect(bundle.files.map((file: { flatFilename: string }) => file.flatFilename)).toEqual(['helper.py', 'mystrategy.py']);
    expect(bundle.files[1].content).toBe(deps.liveText());
    expect(bundle.idePackages).toEqual([{ name: 'numpy', version: '1.0' }]);
  });

  it.each([
    { chosen: '/tmp/out/mystrategy', path: '/tmp/out/mystrategy.morvex.json' },
    { chosen: '/tmp/out/named.json', path: '/tmp/out/named.json' },
    { chosen: '/tmp/out.d/plain', path: '/tmp/out.d/plain.morvex.json' },
  ])('a chosen $chosen is written as $path', async ({ chosen, path }) => {
    const { deps, written } = setUp({ saveDialog: vi.fn(async () => chosen) });
    await runCompileFlow(deps);
    expect(written.map((entry) => entry.path)).toEqual([path]);
  });

  it('without a workspace folder the dialog starts in Documents; a cancelled dialog writes nothing', async () => {
    const { deps, messages, written } = setUp({ workspaceRootPath: '  ', saveDialog: vi.fn(async () => null) });
    expect(await runCompileFlow(deps)).toBeNull();
    expect(deps.saveDialog).toHaveBeenCalledWith(
      expect.objectContaining({ defaultPath: '/home/user/Documents/mystrategy.morvex.json' }),
    );
    expect(messages).toEqual([]);
    expect(written).toEqual([]);
  });

  it('a failing write shows the failure box with the error text', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { deps, messages } = setUp({
      writeTextFile: async () => {
        throw new Error('Permission denied');
      },
    });
    expect(await runCompileFlow(deps)).toBeNull();
    expect(messages).toEqual(['Compile failed.\n\nPermission denied']);
    expect(error).toHaveBeenCalledWith('Compile failed:', expect.any(Error));
    error.mockRestore();
  });

  it.each([
    { title: 'x\u0001y.py', name: '"x\\u0001y.py"' },
    { title: `${'s'.repeat(260)}.py`, name: `"${'s'.repeat(260)}.py"` },
  ])('refuses a bundle whose entry name the readers would refuse, naming the file', async ({ title, name }) => {
    const tab = { ...entry, title };
    const { deps, messages, written } = setUp({ activeTab: tab, tabs: [tab, helper] });
    expect(await runCompileFlow(deps)).toBeNull();
    expect(messages).toEqual([`Compile failed.\n\nThe bundle's entry file name cannot be used: ${name}`]);
    expect(written).toEqual([]);
    expect(deps.saveDialog).not.toHaveBeenCalled();
  });

  it('names such as my-strategy.py and ones with blanks compile', async () => {
    for (const title of ['my-strategy.py', 'my strategy v2.py']) {
      const tab = { ...entry, title };
      const { deps, written } = setUp({ activeTab: tab, tabs: [tab, helper] });
      expect(await runCompileFlow(deps)).not.toBeNull();
      expect(JSON.parse(written[0]!.text).entryFlatFilename).toBe(title);
    }
  });
});

describe('bundleFileName', () => {
  it.each([
    { title: 'mystrategy.py', name: 'mystrategy.morvex.json' },
    { title: 'a:b?.py', name: 'a_b_.morvex.json' },
    { title: 'Trend.PY', name: 'Trend.morvex.json' },
    { title: '  ', name: 'untitled.morvex.json' },
    { title: 'x\u0007y.py', name: 'x_y.morvex.json' },
    { title: 'dir\\sub/strat.py', name: 'strat.morvex.json' },
    { title: `${'a'.repeat(130)}.py`, name: `${'a'.repeat(120)}.morvex.json` },
  ])('$title gives $name', ({ title, name }) => {
    expect(bundleFileName(title)).toBe(name);
  });
});
