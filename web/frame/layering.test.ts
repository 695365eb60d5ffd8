// The web layering rules, checked on the imports of every TypeScript module of the interface:
// - a feature uses the frame only through `frame/index.ts` and another feature only through its `index.ts`
//   (its unit tests may also use the frame's test doubles in `testing/` folders);
// - the frame imports no feature, except in the composition root `frame/layout/AppRouter.tsx`;
// - only the shell transport module `frame/shell/transport.ts` touches the shell's bridge globals (tests and
//   test doubles play the shell and may set them);
// - a folder's published `index.ts` only re-exports;
// - only the kit's icon folder `frame/ui/icons/` imports the icon package: its icons draw nothing unless given a
//   colour, which the kit's wrapper gives them.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const features = ['ide', 'markets', 'forward', 'assistant', 'account', 'gallery'];
const compositionRoot = 'frame/layout/AppRouter.tsx';
const transportModule = 'frame/shell/transport.ts';
const bridgeGlobal = /\b__ORVANTELIX(?:_SHELL)?__\b/;
const iconPackage = /^iconsax-react(?:\/|$)/;
const iconFolder = 'frame/ui/icons/';

type Tree = Map<string, string>;

const isTest = (file: string) => /\.test\.tsx?$/.test(file);
const inTesting = (file: string) => file.split('/').includes('testing');
const area = (file: string) => file.split('/')[0] ?? '';

/** The module a relative specifier names, or null for packages and files that are not TypeScript. */
function resolve(tree: Tree, from: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), specifier));
  const candidates = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`];
  return candidates.find((candidate) => tree.has(candidate)) ?? null;
}

function importsOf(text: string): string[] {
  return ts.preProcessFile(text, true, true).importedFiles.map((entry) => entry.fileName);
}

/** Only `export … from` statements (and comments). */
function onlyReExports(text: string): boolean {
  const source = ts.createSourceFile('index.ts', text, ts.ScriptTarget.Latest);
  return source.statements.every((statement) => ts.isExportDeclaration(statement) && statement.moduleSpecifier);
}

function layeringViolations(tree: Tree): string[] {
  const found: string[] = [];
  for (const [file, text] of tree) {
    const from = area(file);
    for (const specifier of importsOf(text)) {
      if (iconPackage.test(specifier) && !file.startsWith(iconFolder))
        found.push(`${file}: imports ${specifier}; icons come from the kit's ${iconFolder} (the drawn icons)`);
      const target = resolve(tree, file, specifier);
      if (target === null) continue;
      const to = area(target);
      if (features.includes(from)) {
        if (to === 'frame' && target !== 'frame/index.ts' && !(isTest(file) && inTesting(target)))
          found.push(`${file}: imports ${target}; features use the frame through frame/index.ts`);
        if (features.includes(to) && to !== from && target !== `${to}/index.ts`)
          found.push(`${file}: imports ${target}; features use ${to} through ${to}/index.ts`);
      }
      if (from === 'frame' && features.includes(to) && file !== compositionRoot)
        found.push(`${file}: imports the feature module ${target}; only ${compositionRoot} imports features`);
    }
    if (bridgeGlobal.test(text) && file !== transportModule && !isTest(file) && !inTesting(file))
      found.push(`${file}: touches the shell's bridge global; only ${transportModule} does`);
    if ([...features, 'frame'].some((folder) => file === `${folder}/index.ts`) && !onlyReExports(text))
      found.push(`${file}: a published index only re-exports`);
  }
  return found;
}

function readTree(root: string): Tree {
  const tree: Tree = new Map();
  const walk = (folder: string) => {
    for (const entry of readdirSync(path.join(root, folder), { withFileTypes: true })) {
      const relative = folder === '' ? entry.name : `${folder}/${entry.name}`;
      if (entry.isDirectory()) walk(relative);
      else if (/\.tsx?$/.test(entry.name)) tree.set(relative, readFileSync(path.join(root, relative), 'utf8'));
    }
  };
  for (const folder of ['frame', ...features]) {
    try {
      walk(folder);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error;
    }
  }
  return tree;
}

describe('web layering', () => {
  it('holds for the interface as it is', () => {
    const tree = readTree(path.dirname(path.dirname(new URL(import.meta.url).pathname)));
    expect(tree.has('frame/index.ts')).toBe(true);
    expect(tree.has(transportModule)).toBe(true);
    expect(layeringViolations(tree)).toEqual([]);
  });

  const base: [string, string][] = [
    ['frame/index.ts', "export * from './ui';\n"],
    ['frame/ui/index.ts', "export { Button } from './Button';\n"],
    ['frame/ui/Button.tsx', 'export const Button = 1;\n'],
    ['frame/shell/transport.ts', 'export const inside = () => window.__ORVANTELIX__ !== undefined;\n'],
    ['frame/shell/testing/serviceDoubles.ts', 'export const doubles = 1;\n'],
    ['frame/layout/AppRouter.tsx', "import { TradePage } from '../../markets';\n"],
    ['frame/layout/AppLayout.tsx', "import { Button } from '../ui';\n"],
    ['frame/ui/icons/iconSet.ts', "import { Add as AddShape } from 'iconsax-react';\nexport const Add = AddShape;\n"],
    ['markets/index.ts', "export { TradePage } from './pages';\n"],
    ['markets/pages.tsx', "import { Button } from '../frame';\nexport const TradePage = Button;\n"],
    ['markets/pages.test.tsx', "import { doubles } from '../frame/shell/testing/serviceDoubles';\n"],
    ['ide/index.ts', "export { IdePage } from './IdePage';\n"],
    ['ide/IdePage.tsx', "import { TradePage } from '../markets';\nimport './ide.css';\nexport const IdePage = TradePage;\n"],
  ];

  it('accepts the allowed shapes', () => {
    expect(layeringViolations(new Map(base))).toEqual([]);
  });

  it.each([
    [
      'a feature importing a frame module',
      'markets/chart.ts',
      "import { Button } from '../frame/ui';",
      'features use the frame through frame/index.ts',
    ],
    [
      'a feature importing a frame file',
      'markets/chart.ts',
      "export { Button } from '../frame/ui/Button';",
      'features use the frame through frame/index.ts',
    ],
    [
      'a feature module using a test double',
      'markets/chart.ts',
      "import { doubles } from '../frame/shell/testing/serviceDoubles';",
      'features use the frame through frame/index.ts',
    ],
    [
      'a feature importing inside another feature',
      'ide/runs.ts',
      "import { TradePage } from '../markets/pages';",
      'features use markets through markets/index.ts',
    ],
    [
      'a feature loading inside another feature later',
      'ide/runs.ts',
      "const load = () => import('../markets/pages');",
      'features use markets through markets/index.ts',
    ],
    [
      'the frame importing a feature',
      'frame/layout/AppLayout.tsx',
      "import { IdePage } from '../../ide';",
      'only frame/layout/AppRouter.tsx imports features',
    ],
    [
      'the frame importing inside a feature',
      'frame/memory/cache.ts',
      "import { TradePage } from '../../markets/pages';",
      'only frame/layout/AppRouter.tsx imports features',
    ],
    [
      'a frame module touching the bridge',
      'frame/shell/commands.ts',
      'export const raw = () => window.__ORVANTELIX__;',
      'only frame/shell/transport.ts does',
    ],
    [
      'a feature touching the bridge marker',
      'ide/terminal.ts',
      'export const inside = window.__ORVANTELIX_SHELL__ === true;',
      'only frame/shell/transport.ts does',
    ],
    [
      'a feature drawing an icon of the package itself',
      'markets/chart.tsx',
      "import { Refresh } from 'iconsax-react';",
      "icons come from the kit's frame/ui/icons/",
    ],
    [
      'a frame module drawing an icon of the package itself',
      'frame/header/AppHeader.tsx',
      "import { Refresh as R } from 'iconsax-react';",
      "icons come from the kit's frame/ui/icons/",
    ],
    [
      'a module loading a file of the icon package later',
      'ide/panel.tsx',
      "const load = () => import('iconsax-react/dist/esm/Refresh.js');",
      "icons come from the kit's frame/ui/icons/",
    ],
    [
      'a published index with code of its own',
      'markets/index.ts',
      "export { TradePage } from './pages';\nexport const x = 1;",
      'a published index only re-exports',
    ],
  ])('fails on %s', (_, file, text, message) => {
    const tree = new Map(base);
    tree.set(file, text);
    const violations = layeringViolations(tree);
    expect(violations).toHaveLength(1);
    expect(violations[0]).toContain(message);
    expect(violations[0]).toMatch(new RegExp(`^${file.replace(/[.]/g, '\\.')}:`));
  });
});
