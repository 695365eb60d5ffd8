// The IDE's completion source beside the Python package's own two: import lines complete modules and names,
// member accesses complete the strategy API's objects and the modules of the map, other places the snippets.

import {
  snippetCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSource,
} from '@codemirror/autocomplete';
import { globalCompletion, localCompletionSource } from '@codemirror/lang-python';
import type { WorkspaceCompletionData } from '../../workspace';
import { importAliasesOf } from '../editor/importNavigation';
import {
  apiTypeMembers,
  apiVariableTypes,
  barFieldNames,
  stdlibModuleMembers,
  stdlibModuleNames,
  strategyRootModules,
} from './apiTables';
import { buildCompletionModuleMap, compareNames, type CompletionModuleMap } from './moduleMap';

/** Caps of each list: module names and API members, installed packages, other members and names. */
export const MODULE_NAME_CAP = 120;
export const PACKAGE_NAME_CAP = 100;
export const MEMBER_CAP = 80;

export const DETAIL_API = 'ide API';
export const DETAIL_VENV = 'IDE venv';
export const DETAIL_VENV_WORKSPACE = 'venv / workspace';
export const DETAIL_WORKSPACE_FOLDER = 'workspace folder';
export const DETAIL_ORVANTELIX_API = 'Orvantelix API';
export const DETAIL_WORKSPACE = 'workspace';

const wordChars = /^\w*$/;
const wordBefore = /\w*$/;
const importLine = /^\s*(?:import|from)\s/;
const fromImportNamesLine = /^\s*from\s+[\w.]+\s+import\s/;
const fromImportPartialName = /^\s*from\s+([\w.]+)\s+import\s+(\w*)$/;
const importPartialPath = /^\s*(?:import|from)\s+([\w.]*)$/;
const importPartialName = /^\s*(?:import|from)\s+(\w*)$/;
const trailingIdentifier = /[A-Za-z_]\w*$/;

export interface IdeCompletionInputs {
  installedPackageNames?: readonly string[];
  completionModules?: unknown;
  workspaceCompletionData?: WorkspaceCompletionData;
}

/** What every inner source reads: the request and the data the editor was built with. */
interface SourceInput {
  context: CompletionContext;
  lineText: string;
  map: CompletionModuleMap;
  packages: readonly string[];
  workspace: WorkspaceCompletionData | undefined;
  folderSet: ReadonlySet<string>;
}

const startsWithLower = (names: readonly string[], prefix: string, cap: number): string[] => {
  const lower = prefix.toLowerCase();
  const out: string[] = [];
  for (const name of names) {
    if (out.length >= cap) break;
    if (name.toLowerCase().startsWith(lower)) out.push(name);
  }
  return out;
};

const answers = (result: CompletionResult | null | undefined): result is CompletionResult =>
  result !== null && result !== undefined && result.options.length > 0;

/** The cursor's line from its start up to the cursor. */
export function lineTextBefore(context: CompletionContext): string {
  const line = context.state.doc.lineAt(context.pos);
  return context.state.sliceDoc(line.from, context.pos);
}

/** The document text before the cursor ends, trailing white space aside, with "." or "." and word characters. */
export function isMemberAccess(context: CompletionContext): boolean {
  // Reads back from the cursor a chunk at a time, until the word before the trailing white space is whole.
  let end = context.pos;
  let tail = '';
  while (end > 0) {
    const start = Math.max(0, end - 256);
    tail = context.state.sliceDoc(start, end) + tail;
    const trimmed = tail.trimEnd();
    const word = /\w*$/.exec(trimmed)?.[0] ?? '';
    if (trimmed.length > word.length) return trimmed[trimmed.length - word.length - 1] === '.';
    end = start;
  }
  return false;
}

/** Leaves member accesses to the IDE's own sources. */
export function silenceAfterDot(source: CompletionSource): CompletionSource {
  return (context) => (isMemberAccess(context) ? null : source(context));
}

function isFolderName(input: SourceInput, path: string): boolean {
  const first = path.split('.')[0] ?? '';
  return input.folderSet.has(first.toLowerCase());
}

export function fromImportNameSource(input: SourceInput): CompletionResult | null {
  const match = fromImportPartialName.exec(input.lineText);
  if (match === null) return null;
  const [, module = '', partial = ''] = match;
  const first = module.split('.')[0] ?? '';
  const { map } = input;
  const folders = input.workspace?.folderMembersMap ?? {};
  const members =
    map[module.toLowerCase()] ??
    map[module] ??
    map[first.toLowerCase()] ??
    map[first] ??
    folders[first.toLowerCase()] ??
    folders[first];
  if (members === undefined || members.length === 0) return null;
  const detail = isFolderName(input, module) ? DETAIL_WORKSPACE : DETAIL_VENV;
  const options = startsWithLower(members, partial, MEMBER_CAP).map((label): Completion => ({
    label,
    type: 'variable',
    detail,
  }));
  return { from: input.context.pos - partial.length, options, filter: false };
}

export function importModuleSource(input: SourceInput): CompletionResult | null {
  if (fromImportNamesLine.test(input.lineText)) return null;
  const match = importPartialPath.exec(input.lineText);
  if (match === null) return null;
  const partial = match[1] ?? '';
  const { context, map, workspace } = input;
  const lastDot = partial.lastIndexOf('.');
  if (lastDot < 0) {
    const candidates = new Set<string>();
    const add = (names: readonly string[] | undefined) => names?.forEach((name) => candidates.add(name.toLowerCase()));
    add(strategyRootModules);
    add(stdlibModuleNames);
    add(input.packages);
    add(workspace?.rootModules);
    add(workspace?.folderNames);
    const lower = partial.toLowerCase();
    const options = [...candidates]
      .filter((name) => name.startsWith(lower))
      .sort(compareNames)
      .slice(0, MODULE_NAME_CAP)
      .map((label): Completion => ({
        label,
        type: 'namespace',
        detail: input.folderSet.has(label) ? DETAIL_WORKSPACE_FOLDER : DETAIL_VENV_WORKSPACE,
      }));
    return { from: context.pos - partial.length, options, filter: false };
  }
  const parent = partial.slice(0, lastDot);
  const segment = partial.slice(lastDot + 1);
  const members = map[parent.toLowerCase()] ?? map[parent];
  if (members === undefined) return null;
  const detail = isFolderName(input, parent) ? DETAIL_WORKSPACE : DETAIL_ORVANTELIX_API;
  const options = startsWithLower(members, segment, MODULE_NAME_CAP).map((label): Completion => ({
    label,
    apply: label,
    type: 'namespace',
    detail,
  }));
  return { from: context.pos - segment.length, options, validFor: wordChars };
}

export function installedPackageSource(input: SourceInput): CompletionResult | null {
  if (input.packages.length === 0) return null;
  const match = importPartialName.exec(input.lineText);
  if (match === null) return null;
  const word = wordBefore.exec(input.lineText)?.[0] ?? '';
  const names = [...new Set(input.packages.map((name) => name.toLowerCase()))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const options = startsWithLower(names, word, PACKAGE_NAME_CAP).map((label): Completion => ({
    label,
    type: 'namespace',
    detail: DETAIL_VENV,
  }));
  return { from: input.context.pos - word.length, options, filter: false };
}

const snippetTable: readonly { label: string; detail?: string; template: string }[] = [
  { label: 'def', detail: 'function', template: 'def ${name}(${params}):\n\t${body}' },
  { label: 'adef', detail: 'async function', template: 'async def ${name}(${params}):\n\t${body}' },
  { label: 'class', detail: 'class', template: 'class ${Name}:\n\t${body}' },
  { label: 'ifmain', detail: 'main guard', template: 'if __name__ == "__main__":\n\t${body}' },
  { label: 'for', detail: 'for loop', template: 'for ${item} in ${iterable}:\n\t${body}' },
  { label: 'while', detail: 'while loop', template: 'while ${condition}:\n\t${body}' },
  { label: 'try', detail: 'try/except', template: 'try:\n\t${try}\nexcept ${Exc} as ${e}:\n\t${except}' },
  { label: 'with', detail: 'with', template: 'with ${expr} as ${var}:\n\t${body}' },
  { label: 'lambda', detail: 'lambda', template: 'lambda ${params}: ${expr}' },
  { label: 'import', template: 'import ${module}' },
  { label: 'from', template: 'from ${module} import ${names}' },
];

/** The eleven snippets; further lines keep the insertion line's indentation, a tab being one indent unit. */
export const pythonSnippets: readonly Completion[] = snippetTable.map(({ label, detail, template }) =>
  snippetCompletion(template, detail === undefined ? { label, type: 'snippet' } : { label, detail, type: 'snippet' }),
);

export function pythonSnippetSource(context: CompletionContext): CompletionResult | null {
  const word = context.matchBefore(/\w+/);
  if (word === null && !context.explicit) return null;
  return { from: word?.from ?? context.pos, options: [...pythonSnippets], validFor: wordChars };
}

interface MemberTarget {
  objectText: string;
  typed: string;
  objectName: string;
  dotPos: number;
}

/** The object before the cursor's last dot on the line, the name at its end and what is typed after the dot. */
function memberTarget(input: SourceInput): MemberTarget | null {
  const { lineText } = input;
  const lastDot = lineText.lastIndexOf('.');
  if (lastDot < 0) return null;
  const objectText = lineText.slice(0, lastDot).trimEnd();
  if (objectText === '') return null;
  const objectName = trailingIdentifier.exec(objectText)?.[0];
  if (objectName === undefined) return null;
  const lineStart = input.context.pos - lineText.length;
  return { objectText, typed: lineText.slice(lastDot + 1).replace(/\s+/g, ''), objectName, dotPos: lineStart + lastDot };
}

const typeOf = (name: string): string => apiVariableTypes[name] ?? apiVariableTypes[name.toLowerCase()] ?? name;

/** The members that start with the typed part, or all of them when none does, capped. */
function typedOrAll(members: readonly string[], typed: string, cap: number): string[] {
  const matching = startsWithLower(members, typed, cap);
  return matching.length > 0 ? matching : members.slice(0, cap);
}

function wantsMembers(input: SourceInput): boolean {
  return !importLine.test(input.lineText) && (input.context.explicit || isMemberAccess(input.context));
}

export function apiTypeMemberSource(input: SourceInput): CompletionResult | null {
  if (!wantsMembers(input)) return null;
  const target = memberTarget(input);
  if (target === null) return null;
  let type = typeOf(target.objectName);
  if (target.objectText.includes('.') && barFieldNames.includes(target.objectName)) {
    const head = target.objectText.slice(0, target.objectText.length - target.objectName.length).trimEnd();
    const owner = /([A-Za-z_]\w*)\s*\.$/.exec(head)?.[1];
    if (owner !== undefined && typeOf(owner) === 'OhlcvBarView') type = 'OhlcvOffsetSeries';
  }
  const members = apiTypeMembers[type];
  if (members === undefined) return null;
  const word = wordBefore.exec(input.lineText)?.[0] ?? '';
  const options = typedOrAll(members, target.typed, MEMBER_CAP).map((label): Completion => ({
    label,
    apply: label,
    type: 'property',
    detail: DETAIL_API,
  }));
  return { from: input.context.pos - word.length, options, filter: false };
}

interface MemberCacheEntry {
  keys: string;
  line: number;
  dotPos: number;
  head: string;
  key: string;
  members: readonly string[] | null;
}

/** The member list found for one line and dot, reused while typing after that dot; shared by every editor. */
let memberCache: MemberCacheEntry | null = null;
const keySignatures = new WeakMap<CompletionModuleMap, string>();

function keySignature(map: CompletionModuleMap): string {
  let signature = keySignatures.get(map);
  if (signature === undefined) {
    signature = Object.keys(map).sort().join('\n');
    keySignatures.set(map, signature);
  }
  return signature;
}

function lookUpModuleMembers(map: CompletionModuleMap, key: string): readonly string[] | null {
  const direct = map[key];
  if (direct !== undefined) return direct;
  const caseBlind = Object.keys(map).find((candidate) => candidate.toLowerCase() === key);
  if (caseBlind !== undefined) return map[caseBlind] ?? null;
  return stdlibModuleMembers[key] ?? null;
}

export function moduleMemberSource(input: SourceInput): CompletionResult | null {
  if (!wantsMembers(input)) return null;
  const target = memberTarget(input);
  if (target === null) return null;
  const { context, lineText, map } = input;
  const keys = keySignature(map);
  const line = context.state.doc.lineAt(context.pos).number;
  const head = lineText.slice(0, target.dotPos - (context.pos - lineText.length));
  let entry = memberCache;
  if (
    entry === null ||
    entry.keys !== keys ||
    entry.line !== line ||
    entry.dotPos !== target.dotPos ||
    entry.head !== head
  ) {
    const alias = importAliasesOf(context.state.doc).get(target.objectName);
    const key = (alias ?? target.objectName).toLowerCase();
    entry = { keys, line, dotPos: target.dotPos, head, key, members: lookUpModuleMembers(map, key) };
    memberCache = entry;
  }
  const { key, members } = entry;
  if (members === null || members.length === 0) return null;
  const option = (label: string): Completion => ({ label, apply: label, type: 'property' });
  if (key === 'ide' || key === 'orvantelix' || key.startsWith('ide.') || key.startsWith('orvantelix.')) {
    return { from: target.dotPos + 1, options: members.slice(0, MODULE_NAME_CAP).map(option), validFor: wordChars };
  }
  const word = wordBefore.exec(lineText)?.[0] ?? '';
  return {
    from: context.pos - word.length,
    options: typedOrAll(members, target.typed, MEMBER_CAP).map(option),
    filter: false,
  };
}

type SyncSource = (context: CompletionContext) => CompletionResult | null;
const localScope = localCompletionSource as SyncSource;
const globalNames = globalCompletion as SyncSource;

/** The names of the enclosing scopes, else the built-ins and keywords. */
export function scopeCompletion(context: CompletionContext): CompletionResult | null {
  const local = localScope(context);
  return answers(local) ? local : globalNames(context);
}

/** Drops the shared member cache (tests start from a clean state). */
export function resetModuleMemberCache(): void {
  memberCache = null;
}

/** The IDE's completion source for one editor's inputs; the module map is built here, once. */
export function createIdeCompletionSource(inputs: IdeCompletionInputs = {}): CompletionSource {
  const map = buildCompletionModuleMap(inputs.completionModules, inputs.workspaceCompletionData);
  const packages = inputs.installedPackageNames ?? [];
  const workspace = inputs.workspaceCompletionData;
  const folderSet = new Set((workspace?.folderNames ?? []).map((name) => name.toLowerCase()));
  const ideCompletionSource: CompletionSource = (context) => {
    const input: SourceInput = { context, lineText: lineTextBefore(context), map, packages, workspace, folderSet };
    const first = (...sources: ((input: SourceInput) => CompletionResult | null)[]) => {
      for (const source of sources) {
        const result = source(input);
        if (answers(result)) return result;
      }
      return null;
    };
    const snippets = () => pythonSnippetSource(context);
    if (importLine.test(input.lineText)) {
      const viaFrom = fromImportNamesLine.test(input.lineText) ? fromImportNameSource : () => null;
      return first(viaFrom, importModuleSource, installedPackageSource, snippets);
    }
    if (isMemberAccess(context)) {
      return first(apiTypeMemberSource, moduleMemberSource, () => scopeCompletion(context)) ?? installedPackageSource(input);
    }
    return first(snippets, moduleMemberSource) ?? installedPackageSource(input);
  };
  return ideCompletionSource;
}
