// Where the developer documents end up in a build. They are about 120 thousand characters that nothing needs at
// start, so no file the page loads at start may hold one, and a build that carries them carries each once, as a
// string equal to its file (CR LF included).

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { literalTexts } from './bundleDoubles';

/** The documents' texts by key, read from their files. */
export function readDevDocFiles(webRoot: string): Map<string, string> {
  const folder = path.join(webRoot, 'assistant', 'devdocs');
  const docs = new Map<string, string>();
  for (const name of readdirSync(folder)
    .filter((entry) => entry.endsWith('.md'))
    .sort())
    docs.set(name.slice(0, -'.md'.length), readFileSync(path.join(folder, name), 'utf8'));
  return docs;
}

/** The relative modules a built script imports statically (dynamic `import()` is left out). */
export function staticImports(source: string): string[] {
  const file = ts.createSourceFile('chunk.js', source, ts.ScriptTarget.Latest, false, ts.ScriptKind.JS);
  const found: string[] = [];
  for (const statement of file.statements) {
    if (
      (ts.isImportDeclaration(statement) || ts.isExportDeclaration(statement)) &&
      statement.moduleSpecifier &&
      ts.isStringLiteral(statement.moduleSpecifier) &&
      statement.moduleSpecifier.text.startsWith('.')
    )
      found.push(statement.moduleSpecifier.text);
  }
  return found;
}

/**
 * The scripts loaded at start: the entries (by default those `index.html` names, script and module preloads) and
 * everything they import statically, as paths relative to the output folder.
 */
export function startupScripts(built: Map<string, string>, entries?: string[]): string[] {
  const html = built.get('index.html') ?? '';
  const named =
    entries ?? [...html.matchAll(/<(?:script|link)\b[^>]*?(?:src|href)="\/?([^"]+\.js)"/g)].map((match) => match[1] ?? '');
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file) || !built.has(file)) return;
    seen.add(file);
    for (const specifier of staticImports(built.get(file) ?? ''))
      visit(path.posix.normalize(path.posix.join(path.posix.dirname(file), specifier)));
  };
  named.forEach(visit);
  return [...seen];
}

/** For every document, the built scripts that hold its whole text as one string, once per occurrence. */
export function documentPlaces(docs: Map<string, string>, built: Map<string, string>): Map<string, string[]> {
  const places = new Map<string, string[]>([...docs.keys()].map((key) => [key, []]));
  const byText = new Map([...docs].map(([key, text]) => [text, key]));
  for (const [file, source] of built) {
    if (!file.endsWith('.js')) continue;
    for (const text of literalTexts(source)) {
      const key = byText.get(text);
      if (key !== undefined) places.get(key)?.push(file);
    }
  }
  return places;
}

/** The documents whose opening (title and first paragraph) a script loaded at start holds, as "KEY in file". */
export function documentsAtStart(docs: Map<string, string>, built: Map<string, string>, entries?: string[]): string[] {
  const found: string[] = [];
  for (const file of startupScripts(built, entries)) {
    const literals = literalTexts(built.get(file) ?? '');
    for (const [key, text] of docs) {
      const opening = text.split('\r\n').slice(0, 3).join('\r\n');
      if (literals.some((literal) => literal.includes(opening))) found.push(`${key} in ${file}`);
    }
  }
  return found;
}
