import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { logicFilesNeedingIsolation, needsIsolation } from './testIsolation';

describe('needsIsolation', () => {
  it.each([
    ['plain imports and expectations', "import { f } from './f';\nexpect(f()).toBe(1);", false],
    ['spies, which the runner restores between files', "vi.spyOn(console, 'warn');", false],
    ['the typing helper for mocks', 'vi.mocked(fetcher).mockResolvedValue(1);', false],
    ['the node environment asked for by name', '// @vitest-environment node\n', false],
    ['a DOM asked for at the top', '// @vitest-environment jsdom\n', true],
    ['a mocked module', "vi.mock('./remote', () => ({ get: vi.fn() }));", true],
    ['values hoisted above the imports for a mock', 'const calls = vi.hoisted(() => []);', true],
    ['a module registry reset', 'beforeEach(() => vi.resetModules());', true],
    ['fake timers', 'vi.useFakeTimers();', true],
    ['a stubbed global', "vi.stubGlobal('fetch', fetcher);", true],
    ['a stubbed environment variable', "vi.stubEnv('VITE_X', '1');", true],
  ])('%s: %s', (_what, source, expected) => {
    expect(needsIsolation(source)).toBe(expected);
  });
});

describe('logicFilesNeedingIsolation', () => {
  let root = '';
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  it('lists the logic files that need it, relative and sorted, skipping components, dependencies and builds', () => {
    root = mkdtempSync(path.join(tmpdir(), 'orv-isolation-'));
    const files: Record<string, string> = {
      'b/timers.test.ts': 'vi.useFakeTimers();',
      'a/mocks.test.ts': "vi.mock('./x');",
      'a/plain.test.ts': 'expect(1).toBe(1);',
      'a/View.test.tsx': "vi.mock('./x');",
      'a/helper.ts': "vi.mock('./x');",
      'node_modules/lib/lib.test.ts': "vi.mock('./x');",
      'dist/old.test.ts': "vi.mock('./x');",
    };
    for (const [name, source] of Object.entries(files)) {
      mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
      writeFileSync(path.join(root, name), source);
    }
    expect(logicFilesNeedingIsolation(root)).toEqual(['a/mocks.test.ts', 'b/timers.test.ts']);
  });
});
