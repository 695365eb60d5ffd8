// Test doubles stay out of the production bundle. A double is a module in a `testing/` folder; its telltale
// texts are the string literals it holds that no production module holds, and none of them may appear in
// the built files.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const sourceFolders = ['frame', 'workspace', 'ide', 'markets', 'forward', 'assistant', 'account'];

function filesUnder(root: string, accept: (name: string) => boolean): string[] {
  const found: string[] = [];
  const walk = (folder: string) => {
    let entries;
    try {
      entries = readdirSync(folder, { withFileTypes: true });
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === 'ENOENT') return;
      throw error;
    }
    for (const entry of entries) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (accept(entry.name)) found.push(full);
    }
  };
  walk(root);
  return found;
}

/** The texts of a module's string literals and template pieces. */
export function literalTexts(source: string): string[] {
  const texts: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteralLike(node) || ts.isTemplateLiteralToken(node)) texts.push(node.text);
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile('module.ts', source, ts.ScriptTarget.Latest, true));
  return texts;
}

/** Literals of the doubles, at least `minLength` long, that no production module contains. */
export function doubleMarkers(doubles: string[], production: string[], minLength = 12): string[] {
  const productionText = production.join('\n');
  const markers = new Set<string>();
  for (const source of doubles) {
    for (const text of literalTexts(source)) {
      if (text.trim().length >= minLength && !productionText.includes(text)) markers.add(text);
    }
  }
  return [...markers].sort();
}

/** Which markers occur in the built files, as "marker in file". */
export function markersFound(markers: string[], built: Map<string, string>): string[] {
  const found: string[] = [];
  for (const [file, text] of built) {
    for (const marker of markers) if (text.includes(marker)) found.push(`${JSON.stringify(marker)} in ${file}`);
  }
  return found;
}

export interface BundleSources {
  markers: string[];
  built: Map<string, string>;
}

/** Reads the sources under `webRoot` and the built files in its `dist/`; throws when there is no build. */
export function readBundleSources(webRoot: string): BundleSources {
  const dist = path.join(webRoot, 'dist');
  const built = new Map<string, string>();
  for (const file of filesUnder(dist, (name) => /\.(js|mjs|html|css)$/.test(name)))
    built.set(path.relative(dist, file), readFileSync(file, 'utf8'));
  if (!built.has('index.html') || ![...built.keys()].some((file) => file.endsWith('.js')))
    throw new Error(`no production build in ${dist}: run "npm run build" first`);

  const modules = sourceFolders.flatMap((folder) => filesUnder(path.join(webRoot, folder), (name) => /\.tsx?$/.test(name)));
  const inTesting = (file: string) => file.split(path.sep).includes('testing');
  const isTest = (file: string) => /\.test\.tsx?$/.test(file);
  const read = (file: string) => readFileSync(file, 'utf8');
  return {
    markers: doubleMarkers(
      modules.filter(inTesting).map(read),
      modules.filter((file) => !inTesting(file) && !isTest(file)).map(read),
    ),
    built,
  };
}
