// Ctrl-click (Cmd-click) navigation: from an import to the workspace module it names, and from a name to the
// line that defines it (in this file or in the module it came from). While Ctrl or Meta is held over a name
// with a target, the name is underlined.

import { Prec, StateEffect, StateField, type EditorState, type Extension, type Text } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet } from '@codemirror/view';
import type { IdeFolder, IdeTab } from '../../workspace';
import { dottedWordAt, importTargetAt, type ImportTarget } from '../../workspace';
import { findWorkspaceModule, modulePathOf, resolveRelativeModule, workspaceModuleIndex } from '../../workspace';

/** Where a Ctrl-click leads; with a line, the tab opens at it. */
export interface EditorImportTarget extends ImportTarget {
  goToLine1?: number;
}

/** The workspace as the resolution reads it. */
export interface ImportNavigationContext {
  tabId: string;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
}

export interface NavigateToTab {
  tabId: string;
  goToLine1?: number;
}

export type ResolveImportTarget = (state: EditorState, position: number) => EditorImportTarget | null;

const noTargetNames = new Set(['True', 'False', 'None', 'self', 'cls']);

interface FromImport {
  module: string;
  name: string;
}

interface ImportMaps {
  aliases: Map<string, string>;
  fromImports: Map<string, FromImport>;
}

const identifier = /^[A-Za-z_]\w*/;

function readImportLine(rest: string, aliases: Map<string, string>) {
  const items = rest.split('#', 1)[0]?.split(',') ?? [];
  if (items.length === 1) {
    const item = items[0]?.trim() ?? '';
    const aliased = /^([\w.]+)\s+as\s+([A-Za-z_]\w*)$/.exec(item);
    if (aliased !== null) {
      const [, module = '', alias = ''] = aliased;
      aliases.set(alias, module);
      aliases.set(alias.toLowerCase(), module);
    } else if (/^[\w.]+$/.test(item)) {
      const first = item.split('.')[0] ?? '';
      aliases.set(first, first);
    }
    return;
  }
  for (const raw of items) {
    const item = raw.trim();
    const aliased = /^([\w.]+)\s+as\s+([A-Za-z_]\w*)$/.exec(item);
    if (aliased !== null) aliases.set(aliased[2] ?? '', aliased[1] ?? '');
    else if (item !== '' && !/\s/.test(item)) {
      const first = item.split('.')[0] ?? '';
      aliases.set(first, first);
    }
  }
}

function readFromLine(line: string, currentModule: string | null, fromImports: Map<string, FromImport>) {
  const parts = /^from\s+(\S+)\s+import\s+(.*)$/.exec(line);
  if (parts === null) return;
  const module = resolveRelativeModule(parts[1] ?? '', currentModule);
  if (module === null) return;
  const names = (parts[2] ?? '').split('#', 1)[0] ?? '';
  for (const raw of names.split(',')) {
    const item = raw.trim().replace(/^\(\s*/, '');
    const aliased = /^([A-Za-z_]\w*)\s+as\s+([A-Za-z_]\w*)/.exec(item);
    if (aliased !== null) {
      fromImports.set(aliased[2] ?? '', { module, name: aliased[1] ?? '' });
      continue;
    }
    const word = identifier.exec(item);
    if (word !== null) fromImports.set(word[0], { module, name: word[0] });
  }
}

// The maps of a document are read once per document (they are asked for at most once a frame while hovering).
const importMapsCache = new WeakMap<Text, { module: string | null; maps: ImportMaps }>();

function importMapsOf(doc: Text, currentModule: string | null): ImportMaps {
  const cached = importMapsCache.get(doc);
  if (cached !== undefined && cached.module === currentModule) return cached.maps;
  const maps: ImportMaps = { aliases: new Map(), fromImports: new Map() };
  for (const iter = doc.iterLines(); !iter.next().done;) {
    const line = iter.value.trimStart();
    if (line.startsWith('import ')) readImportLine(line.slice('import '.length), maps.aliases);
    else if (line.startsWith('from ')) readFromLine(line, currentModule, maps.fromImports);
  }
  importMapsCache.set(doc, { module: currentModule, maps });
  return maps;
}

/** The import aliases of the whole document: `import a.b as c` makes c stand for a.b, `import a.b` a for itself. */
export function importAliasesOf(doc: Text): ReadonlyMap<string, string> {
  return importMapsOf(doc, null).aliases;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The 1-based number of the first line that defines the name (def, async def or class); null when none. */
export function definitionLine(lines: Iterable<string>, name: string): number | null {
  const escaped = escapeRegExp(name);
  const pattern = new RegExp(`^\\s*(?:(?:async\\s+)?def\\s+${escaped}\\b|class\\s+${escaped}\\b)`);
  let number = 0;
  for (const line of lines) {
    number++;
    if (pattern.test(line)) return number;
  }
  return null;
}

function* documentLines(doc: Text): Generator<string> {
  for (const iter = doc.iterLines(); !iter.next().done;) yield iter.value;
}

const lastSegment = (path: string) => path.slice(path.lastIndexOf('.') + 1);

const currentTabOf = (context: ImportNavigationContext) => context.tabs.find((tab) => tab.tabId === context.tabId);

/** The definition rule: a name to the line that defines it, here or in the workspace module it came from. */
export function definitionTarget(
  state: EditorState,
  position: number,
  context: ImportNavigationContext,
): EditorImportTarget | null {
  const currentTab = currentTabOf(context);
  if (currentTab === undefined) return null;
  const index = workspaceModuleIndex(context.tabs, context.folders);
  if (index.size === 0) return null;
  const currentModule = modulePathOf(currentTab, context.folders);

  const line = state.doc.lineAt(position);
  const column = position - line.from;
  const word = dottedWordAt(line.text, column);
  if (word === null || column >= word.end || line.text[column] === '.') return null;
  let segmentStart = column;
  while (segmentStart > word.start && line.text[segmentStart - 1] !== '.') segmentStart--;
  let segmentEnd = column;
  while (segmentEnd < word.end && line.text[segmentEnd] !== '.') segmentEnd++;
  const segments = line.text.slice(word.start, segmentEnd).split('.');
  const span = { from: line.from + segmentStart, to: line.from + segmentEnd };

  const { aliases, fromImports } = importMapsOf(state.doc, currentModule);
  const tabById = (tabId: string | null) => (tabId === null ? undefined : context.tabs.find((tab) => tab.tabId === tabId));
  const inModule = (modulePath: string, name: string): EditorImportTarget | null => {
    const tab = tabById(findWorkspaceModule(index, modulePath));
    if (tab === undefined) return null;
    const found = definitionLine(tab.content.split(/\r?\n/), name);
    return found === null ? null : { tabId: tab.tabId, ...span, goToLine1: found };
  };

  const sought = segments[segments.length - 1] ?? '';
  if (noTargetNames.has(sought)) return null;
  if (segments.length === 1) {
    const imported = fromImports.get(sought);
    const fromTarget = imported === undefined ? null : inModule(imported.module, lastSegment(imported.name));
    if (fromTarget !== null) return fromTarget;
    const aliased = aliases.get(sought) ?? aliases.get(sought.toLowerCase());
    const aliasTarget = aliased === undefined ? null : inModule(aliased, lastSegment(aliased));
    if (aliasTarget !== null) return aliasTarget;
    const here = definitionLine(documentLines(state.doc), sought);
    return here === null ? null : { tabId: currentTab.tabId, ...span, goToLine1: here };
  }
  const [first = '', ...rest] = segments.slice(0, -1);
  const aliased = aliases.get(first);
  if (aliased !== undefined && aliased.includes('.') && rest.length > 0) return null;
  const modulePath = [aliased ?? first, ...rest].join('.');
  return inModule(modulePath, sought);
}

/** The import-statement rule first (a module's tab, no line), then the definition rule. */
export function resolveImportTarget(
  state: EditorState,
  position: number,
  context: ImportNavigationContext,
): EditorImportTarget | null {
  const currentTab = currentTabOf(context);
  if (currentTab === undefined) return null;
  const viaImport = importTargetAt(state.doc, position, currentTab, context.tabs, context.folders);
  if (viaImport !== null) return viaImport;
  return definitionTarget(state, position, context);
}

// ---- The extension ----

const setImportLink = StateEffect.define<{ from: number; to: number } | null>();
const importLinkMark = Decoration.mark({ class: 'cm-ide-import-link' });

const importLinkField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, transaction) {
    let next = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(setImportLink)) {
        next =
          effect.value === null
            ? Decoration.none
            : Decoration.set([importLinkMark.range(effect.value.from, effect.value.to)]);
      }
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const importLinkTheme = EditorView.baseTheme({
  '.cm-ide-import-link': { textDecoration: 'underline', textUnderlineOffset: '2px' },
});

/** The position of the character under the pointer, or null when the pointer is not over one. */
export function characterAtCoords(view: EditorView, x: number, y: number): number | null {
  const hit = view.posAndSideAtCoords({ x, y });
  if (hit === null) return null;
  const position = hit.assoc < 0 ? hit.pos - 1 : hit.pos;
  if (position < 0 || position >= view.state.doc.length) return null;
  const left = view.coordsAtPos(position, 1);
  const right = view.coordsAtPos(position + 1, -1);
  if (left === null || right === null) return null;
  if (y < left.top || y > left.bottom) return null;
  return x >= Math.min(left.left, right.left) - 1 && x <= Math.max(left.left, right.left) + 1 ? position : null;
}

const modifierHeld = (event: { ctrlKey: boolean; metaKey: boolean }) => event.ctrlKey || event.metaKey;

export interface ImportNavigationOptions {
  onNavigateToTab?: (target: NavigateToTab) => void;
  resolveImportTarget?: ResolveImportTarget;
}

/** The Ctrl-click navigation; nothing without both functions. */
export function importNavigationExtension({
  onNavigateToTab,
  resolveImportTarget: resolve,
}: ImportNavigationOptions): Extension {
  if (onNavigateToTab === undefined || resolve === undefined) return [];

  const hover = ViewPlugin.define((view) => {
    let pointer: { x: number; y: number } | null = null;
    let frame: number | null = null;
    let marked = false;

    const clear = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
      view.scrollDOM.style.cursor = '';
      if (marked) {
        marked = false;
        view.dispatch({ effects: setImportLink.of(null) });
      }
    };
    const resolveUnderPointer = () => {
      frame = null;
      if (pointer === null) return;
      const position = characterAtCoords(view, pointer.x, pointer.y);
      const target = position === null ? null : resolve(view.state, position);
      if (target !== null && target.to > target.from) {
        marked = true;
        view.scrollDOM.style.cursor = 'pointer';
        view.dispatch({ effects: setImportLink.of({ from: target.from, to: target.to }) });
      } else {
        clear();
      }
    };
    const request = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(resolveUnderPointer);
    };

    const onPointerMove = (event: PointerEvent) => {
      pointer = { x: event.clientX, y: event.clientY };
      if (modifierHeld(event)) request();
      else clear();
    };
    const onPointerLeave = () => {
      pointer = null;
      clear();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.key === 'Control' || event.key === 'Meta') && pointer !== null) request();
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === 'Control' || event.key === 'Meta') clear();
    };

    view.scrollDOM.addEventListener('pointermove', onPointerMove);
    view.scrollDOM.addEventListener('pointerleave', onPointerLeave);
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    return {
      destroy() {
        view.scrollDOM.removeEventListener('pointermove', onPointerMove);
        view.scrollDOM.removeEventListener('pointerleave', onPointerLeave);
        window.removeEventListener('keydown', onKeyDown, true);
        window.removeEventListener('keyup', onKeyUp, true);
        if (frame !== null) cancelAnimationFrame(frame);
        view.scrollDOM.style.cursor = '';
      },
    };
  });

  const click = Prec.highest(
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (event.button !== 0 || !modifierHeld(event)) return false;
        const position = characterAtCoords(view, event.clientX, event.clientY);
        const target = position === null ? null : resolve(view.state, position);
        if (target === null) return false;
        event.preventDefault();
        event.stopPropagation();
        onNavigateToTab(
          target.goToLine1 === undefined ? { tabId: target.tabId } : { tabId: target.tabId, goToLine1: target.goToLine1 },
        );
        return true;
      },
    }),
  );

  return [importLinkField, importLinkTheme, hover, click];
}
