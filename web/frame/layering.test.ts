// The web layering rules, checked on the imports of every TypeScript module of the interface:
// - the layers above the frame use each other in one direction only, as `allowedUses` lists: a feature uses the
//   frame only through `frame/index.ts` and the workspace or another feature only through its `index.ts` (its
//   unit tests may also use the test doubles in `testing/` folders of what it may use; a unit test, which no
//   module loads, may check one layer against another and so use any layer, through its index);
// - no module of a feature or of the workspace uses another one's runtime export at load time (only inside
//   functions, components and methods), so those modules load in any order;
// - a published `index.ts` of the workspace or a feature only re-exports, names each export, and exports only
//   what something outside its folder imports (the folder's own files and tests import its files directly);
// - no import cycle crosses a folder (checked over every production module);
// - the frame imports no feature, except in the composition root `frame/layout/AppRouter.tsx`;
// - only the shell transport module `frame/shell/transport.ts` touches the shell's bridge globals (tests and
//   test doubles play the shell and may set them);
// - only the kit's icon folder `frame/ui/icons/` imports the icon package: its icons draw nothing unless given a
//   colour, which the kit's wrapper gives them.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const features = ['ide', 'markets', 'forward', 'assistant', 'account', 'gallery'];
/** The layers above the frame: the workspace the features share, then the features. */
const layers = ['workspace', ...features];

/** The layers each layer may use (through their `index.ts`), besides itself and the frame. */
const allowedUses: Record<string, readonly string[]> = {
  workspace: [],
  markets: ['workspace'],
  ide: ['workspace', 'markets'],
  forward: ['workspace', 'markets'],
  assistant: ['workspace'],
  account: [],
  // The page of components for browser tests shows parts of every feature.
  gallery: ['workspace', 'ide', 'markets', 'forward', 'assistant', 'account'],
};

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

const importLists = new Map<string, string[]>();

/** The specifiers a module's text imports (static and later imports), read once per text. */
function importsOf(text: string): string[] {
  let specifiers = importLists.get(text);
  if (specifiers === undefined) {
    specifiers = ts.preProcessFile(text, true, true).importedFiles.map((entry) => entry.fileName);
    importLists.set(text, specifiers);
  }
  return specifiers;
}

const parsed = { ts: new Map<string, ts.SourceFile>(), tsx: new Map<string, ts.SourceFile>() };

/** The syntax tree of a module's text, parsed once per text. */
function parse(file: string, text: string): ts.SourceFile {
  const kind = file.endsWith('x') ? 'tsx' : 'ts';
  let source = parsed[kind].get(text);
  if (source === undefined) {
    const scriptKind = kind === 'tsx' ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
    source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, scriptKind);
    parsed[kind].set(text, source);
  }
  return source;
}

const isFunctionLike = (node: ts.Node) =>
  ts.isFunctionDeclaration(node) ||
  ts.isFunctionExpression(node) ||
  ts.isArrowFunction(node) ||
  ts.isMethodDeclaration(node) ||
  ts.isConstructorDeclaration(node) ||
  ts.isGetAccessorDeclaration(node) ||
  ts.isSetAccessorDeclaration(node);

/** Names a file binds to runtime exports of another layer (type-only imports bind no runtime export). */
function runtimeImportsFromOtherLayers(tree: Tree, file: string, source: ts.SourceFile): Map<string, string> {
  const bound = new Map<string, string>();
  for (const statement of source.statements) {
    if (!ts.isImportDeclaration(statement) || !ts.isStringLiteral(statement.moduleSpecifier)) continue;
    const clause = statement.importClause;
    const target = resolve(tree, file, statement.moduleSpecifier.text);
    if (!clause || clause.isTypeOnly || target === null) continue;
    const to = area(target);
    if (to === area(file) || !layers.includes(to)) continue;
    if (clause.name) bound.set(clause.name.text, to);
    const bindings = clause.namedBindings;
    if (bindings && ts.isNamespaceImport(bindings)) bound.set(bindings.name.text, to);
    if (bindings && ts.isNamedImports(bindings))
      for (const element of bindings.elements) if (!element.isTypeOnly) bound.set(element.name.text, to);
  }
  return bound;
}

/** Uses of another layer's runtime exports outside any function, component or method: they run at load time. */
function loadTimeUses(tree: Tree, file: string, text: string): string[] {
  const usesOtherLayer = importsOf(text).some((specifier) => {
    const target = resolve(tree, file, specifier);
    return target !== null && area(target) !== area(file) && layers.includes(area(target));
  });
  if (!usesOtherLayer) return [];
  const source = parse(file, text);
  const bound = runtimeImportsFromOtherLayers(tree, file, source);
  if (bound.size === 0) return [];
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (
      isFunctionLike(node) ||
      ts.isImportDeclaration(node) ||
      ts.isExportDeclaration(node) ||
      ts.isTypeNode(node) ||
      ts.isInterfaceDeclaration(node) ||
      ts.isTypeAliasDeclaration(node)
    )
      return;
    if (ts.isIdentifier(node) && bound.has(node.text)) {
      const parent = node.parent;
      // A member or a declaration of that name is another thing than the import.
      const isOwnName =
        (ts.isPropertyAccessExpression(parent) && parent.name === node) ||
        (!ts.isShorthandPropertyAssignment(parent) && 'name' in parent && parent.name === node);
      if (!isOwnName)
        found.push(`${file}: uses ${node.text} of ${bound.get(node.text)} at load time; use it inside a function`);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

type IndexExports = { names: string[]; exportsAll: boolean };

/** What a published index exports, by name. */
function indexExports(text: string): IndexExports {
  const names: string[] = [];
  let exportsAll = false;
  for (const statement of parse('index.ts', text).statements) {
    if (!ts.isExportDeclaration(statement)) continue;
    if (!statement.exportClause) exportsAll = true;
    else if (ts.isNamedExports(statement.exportClause))
      for (const element of statement.exportClause.elements) names.push(element.name.text);
    else exportsAll = true;
  }
  return { names, exportsAll };
}

/** The names a file takes from the module `index` (named imports, re-exports, members of a namespace import, the
 *  fields taken from a later import); null when it takes the module whole. */
function namesTakenFrom(tree: Tree, file: string, text: string, index: string): Set<string> | null {
  const taken = new Set<string>();
  const source = parse(file, text);
  let whole = false;
  const namespaces = new Set<string>();
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (ts.isStringLiteral(node.moduleSpecifier) && resolve(tree, file, node.moduleSpecifier.text) === index) {
        if (ts.isImportDeclaration(node)) {
          const bindings = node.importClause?.namedBindings;
          if (node.importClause?.name) whole = true;
          if (bindings && ts.isNamespaceImport(bindings)) namespaces.add(bindings.name.text);
          if (bindings && ts.isNamedImports(bindings))
            for (const element of bindings.elements) taken.add((element.propertyName ?? element.name).text);
        } else if (node.exportClause && ts.isNamedExports(node.exportClause)) {
          for (const element of node.exportClause.elements) taken.add((element.propertyName ?? element.name).text);
        } else whole = true;
      }
      return;
    }
    if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [argument] = node.arguments;
      if (argument && ts.isStringLiteral(argument) && resolve(tree, file, argument.text) === index) {
        const holder = ts.isAwaitExpression(node.parent) ? node.parent.parent : node.parent;
        if (ts.isVariableDeclaration(holder) && ts.isObjectBindingPattern(holder.name)) {
          for (const element of holder.name.elements) {
            const name = element.propertyName ?? element.name;
            if (ts.isIdentifier(name)) taken.add(name.text);
            else whole = true;
          }
        } else whole = true;
      }
    }
    if (ts.isPropertyAccessExpression(node) && ts.isIdentifier(node.expression) && namespaces.has(node.expression.text))
      taken.add(node.name.text);
    ts.forEachChild(node, visit);
  };
  visit(source);
  if (namespaces.size > 0 && [...namespaces].some((name) => usedBare(source, name))) whole = true;
  return whole ? null : taken;
}

/** A namespace binding used other than as `name.member` (passed on whole). */
function usedBare(source: ts.SourceFile, name: string): boolean {
  let bare = false;
  const visit = (node: ts.Node) => {
    if (ts.isIdentifier(node) && node.text === name) {
      const parent = node.parent;
      const member = ts.isPropertyAccessExpression(parent) && parent.expression === node;
      if (!member && !ts.isNamespaceImport(parent) && !ts.isQualifiedName(parent)) bare = true;
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return bare;
}

function unusedExports(tree: Tree): string[] {
  const found: string[] = [];
  for (const layer of layers) {
    const index = `${layer}/index.ts`;
    const text = tree.get(index);
    if (text === undefined || layer === 'gallery') continue;
    const { names, exportsAll } = indexExports(text);
    if (exportsAll) {
      found.push(`${index}: a published index names what it exports (no export *)`);
      continue;
    }
    const used = new Set<string>();
    let usedWhole = false;
    for (const [file, fileText] of tree) {
      if (area(file) === layer) continue;
      if (!importsOf(fileText).some((specifier) => resolve(tree, file, specifier) === index)) continue;
      const taken = namesTakenFrom(tree, file, fileText, index);
      if (taken === null) usedWhole = true;
      else taken.forEach((name) => used.add(name));
    }
    if (usedWhole) continue;
    for (const name of names)
      if (!used.has(name)) found.push(`${index}: exports ${name}, which nothing outside ${layer}/ imports`);
  }
  return found;
}

const isProduction = (file: string) => !isTest(file) && !inTesting(file) && !file.endsWith('.d.ts');

/** Import cycles among production modules whose modules lie in more than one top-level folder. */
function crossFolderCycles(tree: Tree): string[][] {
  const modules = [...tree.keys()].filter(isProduction).sort();
  const edges = new Map<string, string[]>();
  for (const file of modules) {
    const targets = importsOf(tree.get(file) ?? '')
      .map((specifier) => resolve(tree, file, specifier))
      .filter((target): target is string => target !== null && isProduction(target));
    edges.set(file, [...new Set(targets)].sort());
  }
  // Tarjan's strongly connected components, without recursion (the tree is deep).
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const components: string[][] = [];
  let counter = 0;
  for (const start of modules) {
    if (index.has(start)) continue;
    const work: [string, number][] = [[start, 0]];
    index.set(start, counter);
    low.set(start, counter++);
    stack.push(start);
    onStack.add(start);
    while (work.length > 0) {
      const top = work[work.length - 1]!;
      const [node, next] = top;
      const targets = edges.get(node) ?? [];
      if (next < targets.length) {
        top[1] = next + 1;
        const target = targets[next]!;
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push([target, 0]);
        } else if (onStack.has(target)) low.set(node, Math.min(low.get(node)!, index.get(target)!));
        continue;
      }
      work.pop();
      const parent = work[work.length - 1];
      if (parent) low.set(parent[0], Math.min(low.get(parent[0])!, low.get(node)!));
      if (low.get(node) === index.get(node)) {
        const component: string[] = [];
        let member: string;
        do {
          member = stack.pop()!;
          onStack.delete(member);
          component.push(member);
        } while (member !== node);
        if (new Set(component.map(area)).size > 1) components.push(component);
      }
    }
  }
  // One cycle of each component, from its first module, for the report.
  return components.map((component) => {
    const members = new Set(component);
    const first = [...component].sort()[0]!;
    const previous = new Map<string, string>();
    const queue = [first];
    for (let at = 0; at < queue.length; at++) {
      const node = queue[at]!;
      for (const target of edges.get(node) ?? []) {
        if (!members.has(target) || previous.has(target)) continue;
        previous.set(target, node);
        if (target === first) break;
        queue.push(target);
      }
      if (previous.has(first)) break;
    }
    const cycle: string[] = [];
    for (let node = first; ;) {
      cycle.unshift(node);
      node = previous.get(node)!;
      if (node === first) break;
    }
    return [first, ...cycle];
  });
}

/** Only `export … from` statements (and comments). */
function onlyReExports(text: string): boolean {
  const source = ts.createSourceFile('index.ts', text, ts.ScriptTarget.Latest);
  return source.statements.every((statement) => ts.isExportDeclaration(statement) && statement.moduleSpecifier);
}

function importViolations(tree: Tree): string[] {
  const found: string[] = [];
  for (const [file, text] of tree) {
    const from = area(file);
    for (const specifier of importsOf(text)) {
      if (iconPackage.test(specifier) && !file.startsWith(iconFolder))
        found.push(`${file}: imports ${specifier}; icons come from the kit's ${iconFolder} (the drawn icons)`);
      const target = resolve(tree, file, specifier);
      if (target === null) continue;
      const to = area(target);
      const testDouble = isTest(file) && inTesting(target);
      if (layers.includes(from)) {
        if (to === 'frame' && target !== 'frame/index.ts' && !testDouble)
          found.push(`${file}: imports ${target}; features use the frame through frame/index.ts`);
        if (to === from && target === `${from}/index.ts`)
          found.push(`${file}: imports its own folder's ${target}; a folder's files import each other directly`);
        if (layers.includes(to) && to !== from) {
          if (!allowedUses[from]?.includes(to) && !isTest(file))
            found.push(`${file}: imports ${target}; ${from} may not use ${to}`);
          else if (target !== `${to}/index.ts` && !testDouble)
            found.push(`${file}: imports ${target}; features use ${to} through ${to}/index.ts`);
        }
      }
      if (from === 'frame' && layers.includes(to) && file !== compositionRoot)
        found.push(`${file}: imports the feature module ${target}; only ${compositionRoot} imports features`);
    }
    if (bridgeGlobal.test(text) && file !== transportModule && !isTest(file) && !inTesting(file))
      found.push(`${file}: touches the shell's bridge global; only ${transportModule} does`);
    if ([...layers, 'frame'].some((folder) => file === `${folder}/index.ts`) && !onlyReExports(text))
      found.push(`${file}: a published index only re-exports`);
  }
  return found;
}

function loadTimeViolations(tree: Tree): string[] {
  const found: string[] = [];
  for (const [file, text] of tree) {
    const from = area(file);
    // The page of components for browser tests mounts what it shows as it loads, as the composition root does.
    if (layers.includes(from) && from !== 'gallery' && isProduction(file)) found.push(...loadTimeUses(tree, file, text));
  }
  return found;
}

const cycleViolations = (tree: Tree) =>
  crossFolderCycles(tree).map((cycle) => `${cycle[0]}: an import cycle crosses folders: ${cycle.join(' -> ')}`);

function layeringViolations(tree: Tree): string[] {
  return [...importViolations(tree), ...loadTimeViolations(tree), ...unusedExports(tree), ...cycleViolations(tree)];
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
  for (const folder of ['frame', ...layers]) {
    try {
      walk(folder);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error;
    }
  }
  return tree;
}

let interfaceTree: Tree | undefined;
const readInterface = () => (interfaceTree ??= readTree(path.dirname(path.dirname(new URL(import.meta.url).pathname))));

describe('web layering', () => {
  it('holds for the interface as it is', () => {
    const tree = readInterface();
    expect(tree.has('frame/index.ts')).toBe(true);
    expect(tree.has(transportModule)).toBe(true);
    expect(importViolations(tree)).toEqual([]);
  });

  it('finds no load-time use of another layer in the interface', () => {
    expect(loadTimeViolations(readInterface())).toEqual([]);
  });

  it('finds no published export of the interface that nothing outside its folder imports', () => {
    expect(unusedExports(readInterface())).toEqual([]);
  });

  it('finds no import cycle across folders in the interface', () => {
    expect(crossFolderCycles(readInterface())).toEqual([]);
  });

  const base: [string, string][] = [
    ['frame/index.ts', "export * from './ui';\n"],
    ['frame/ui/index.ts', "export { Button } from './Button';\n"],
    ['frame/ui/Button.tsx', 'export const Button = 1;\n'],
    ['frame/shell/transport.ts', 'export const inside = () => window.__ORVANTELIX__ !== undefined;\n'],
    ['frame/shell/testing/serviceDoubles.ts', 'export const doubles = 1;\n'],
    ['frame/layout/AppRouter.tsx', "import { TradePage } from '../../markets';\nimport { IdePage } from '../../ide';\n"],
    ['frame/layout/AppLayout.tsx', "import { Button } from '../ui';\n"],
    ['frame/ui/icons/iconSet.ts', "import { Add as AddShape } from 'iconsax-react';\nexport const Add = AddShape;\n"],
    ['workspace/index.ts', "export { listBundles } from './bundles';\n"],
    ['workspace/bundles.ts', "import { Button } from '../frame';\nexport const listBundles = () => [Button];\n"],
    ['workspace/testing/bundleDoubles.ts', 'export const bundles = [];\n'],
    ['markets/index.ts', "export { TradePage } from './pages';\n"],
    [
      'markets/pages.tsx',
      "import { Button } from '../frame';\nimport { listBundles } from '../workspace';\nconst shown = Button;\nexport function TradePage() { return listBundles().concat(shown); }\n",
    ],
    [
      'markets/pages.test.tsx',
      "import { doubles } from '../frame/shell/testing/serviceDoubles';\nimport { TradePage } from './pages';\n",
    ],
    ['ide/index.ts', "export { IdePage } from './IdePage';\n"],
    [
      'ide/IdePage.tsx',
      "import { TradePage } from '../markets';\nimport './ide.css';\nexport const IdePage = () => TradePage();\n",
    ],
    [
      'ide/runs.test.ts',
      "import { bundles } from '../workspace/testing/bundleDoubles';\nimport { IdePage } from './IdePage';\nconst page = IdePage;\n",
    ],
    [
      'forward/runs.tsx',
      "import { TradePage, type Chart } from '../markets';\nlet chart: Chart | undefined;\nexport class Runner { start() { return <TradePage />; } }\nexport const run = () => TradePage();\n",
    ],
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
      'a feature importing a feature above it in the order',
      'markets/chart.ts',
      "import { IdePage } from '../ide';",
      'markets may not use ide',
    ],
    [
      'the workspace importing a feature',
      'workspace/runLog.tsx',
      "import type { TradePage } from '../markets';",
      'workspace may not use markets',
    ],
    [
      'the assistant importing the IDE',
      'assistant/chat.ts',
      "export function open() { return import('../ide'); }",
      'assistant may not use ide',
    ],
    [
      'a feature importing inside the workspace',
      'ide/runs.ts',
      "import { listBundles } from '../workspace/bundles';",
      'features use workspace through workspace/index.ts',
    ],
    [
      'the workspace importing a frame module',
      'workspace/bundles.ts',
      "import { Button } from '../frame/ui';\nexport const listBundles = () => [Button];",
      'features use the frame through frame/index.ts',
    ],
    [
      "a file importing its own folder's index",
      'ide/runs.ts',
      "import { IdePage } from '.';\nexport const open = () => IdePage();",
      "imports its own folder's ide/index.ts",
    ],
    [
      "a load-time call of another feature's export",
      'ide/runs.ts',
      "import { TradePage } from '../markets';\nexport const page = TradePage();",
      'uses TradePage of markets at load time',
    ],
    [
      "a load-time read of the workspace's export",
      'markets/picker.ts',
      "import { listBundles } from '../workspace';\nconst services = { listBundles };\nexport const list = () => services.listBundles();",
      'uses listBundles of workspace at load time',
    ],
    [
      'a component of another feature drawn at load time',
      'forward/page.tsx',
      "import { TradePage } from '../markets';\nexport const page = <TradePage />;",
      'uses TradePage of markets at load time',
    ],
    [
      'an export nothing outside its folder imports',
      'ide/index.ts',
      "export { IdePage, IdeMenu } from './IdePage';",
      'exports IdeMenu, which nothing outside ide/ imports',
    ],
    [
      'a published index exporting a module whole',
      'workspace/index.ts',
      "export * from './bundles';",
      'a published index names what it exports',
    ],
    [
      'an import cycle through the composition root',
      'frame/index.ts',
      "export * from './ui';\nexport { AppRouter } from './layout/AppRouter';",
      'an import cycle crosses folders: frame/index.ts -> frame/layout/AppRouter.tsx -> ',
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
