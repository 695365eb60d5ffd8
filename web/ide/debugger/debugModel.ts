// What the debugger reads from the engine's replies and how the inspector shows it: frames, scopes and
// variables, which frames belong to the workspace, the kind of a scope and of a value, and the stderr lines
// that are the debugger's own noise rather than the program's.

import { isObjectLike } from '../../frame';

export interface DebugFrame {
  id: number;
  name: string;
  file: string;
  line: number;
}

export interface DebugVariable {
  name: string;
  value: string;
  type?: string;
  variablesReference: number;
}

export interface DebugScope {
  name: string;
  variables: DebugVariable[];
}

/** What the Debug tab of the bottom panel shows (a type, so that the output context's open record takes it). */
export type DebugInspectorState = {
  active: boolean;
  frames: DebugFrame[];
  selectedFrameId: number | null;
  onSelectFrame(frameId: number): void;
  scopes: DebugScope[];
  onExpandVariable(variablesReference: number): void;
  childrenByRef: ReadonlyMap<number, DebugVariable[]>;
};

const asRecord = (value: unknown): Record<string, unknown> => (isObjectLike(value) ? value : {});

/** A number as the engine meant it: numbers as they are, numeric texts converted; else the fallback. */
export function numberOf(value: unknown, fallback = 0): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value);
    if (Number.isFinite(parsed)) return parsed;
  }
  return fallback;
}

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

export function normalizeFrame(raw: unknown): DebugFrame {
  const frame = asRecord(raw);
  return {
    id: typeof frame.id === 'number' && Number.isFinite(frame.id) ? frame.id : 0,
    name: textOf(frame.name),
    file: textOf(frame.file),
    line: typeof frame.line === 'number' && Number.isFinite(frame.line) ? frame.line : 0,
  };
}

export function normalizeVariable(raw: unknown): DebugVariable {
  const variable = asRecord(raw);
  const type = variable.type;
  return {
    name: textOf(variable.name),
    value: typeof variable.value === 'string' ? variable.value : variable.value === undefined ? '' : String(variable.value),
    ...(typeof type === 'string' ? { type } : {}),
    variablesReference: numberOf(variable.variablesReference),
  };
}

export const normalizeVariables = (raw: unknown): DebugVariable[] => (Array.isArray(raw) ? raw.map(normalizeVariable) : []);

export function normalizeScope(raw: unknown): DebugScope {
  const scope = asRecord(raw);
  return { name: typeof scope.name === 'string' ? scope.name : 'Scope', variables: normalizeVariables(scope.variables) };
}

/**
 * The frames of the workspace's files, innermost first; the first of them is selected, and when it is not the
 * innermost frame of all (the program stopped in library code) its variables must be asked for.
 */
export function visibleDebugFrames(
  rawFrames: readonly unknown[],
  knownFileKeys: ReadonlySet<string>,
): { frames: DebugFrame[]; selectedFrameId: number | null; requestFrameId: number | null } {
  const all = rawFrames.map(normalizeFrame);
  const frames = knownFileKeys.size === 0 ? [] : all.filter((frame) => knownFileKeys.has(frame.file));
  const first = frames[0];
  if (first === undefined) return { frames, selectedFrameId: null, requestFrameId: null };
  return { frames, selectedFrameId: first.id, requestFrameId: all[0] === first ? null : first.id };
}

export type DebugScopeKind = 'locals' | 'globals' | 'closure' | 'registers' | 'default';

export function debugScopeKind(name: string): DebugScopeKind {
  const text = name.trim().toLowerCase();
  if (text.includes('local')) return 'locals';
  if (text.includes('global')) return 'globals';
  if (text.includes('closure')) return 'closure';
  if (text.includes('register')) return 'registers';
  return 'default';
}

export const debugScopeTint: Record<DebugScopeKind, string> = {
  locals: '#8a7dff',
  globals: 'var(--color-info)',
  closure: 'var(--color-warning)',
  registers: 'var(--color-success)',
  default: 'var(--color-lime)',
};

export type DebugValueKind = 'none' | 'boolTrue' | 'boolFalse' | 'number' | 'string' | 'default';

export const maxDebugValueChars = 120;

const numberPattern = /^-?\d+(\.\d+)?([eE][+-]?\d+)?$/;

/** The display text, its kind and the tooltip (only for a text cut to 120 characters) of a variable's value. */
export function debugValueDisplay(value: unknown, type?: unknown): { text: string; kind: DebugValueKind; title?: string } {
  const raw = value === undefined || value === null ? '' : String(value);
  const trimmed = raw.trim();
  const typeName = typeof type === 'string' ? type.toLowerCase() : '';
  let kind: DebugValueKind = 'default';
  if (trimmed === 'None' || trimmed === 'null' || typeName === 'nonetype' || typeName === 'none') kind = 'none';
  else if (trimmed === 'True') kind = 'boolTrue';
  else if (trimmed === 'False') kind = 'boolFalse';
  else if (typeName === 'int' || typeName === 'float' || typeName === 'complex' || numberPattern.test(trimmed)) {
    kind = 'number';
  } else if (typeName === 'str' || isQuoted(trimmed)) kind = 'string';
  const full = kind === 'string' && !isQuoted(trimmed) ? `'${raw}'` : raw;
  if (full.length <= maxDebugValueChars) return { text: full, kind };
  return { text: `${full.slice(0, maxDebugValueChars - 1)}…`, kind, title: full };
}

function isQuoted(text: string): boolean {
  if (text.length < 2) return false;
  const first = text[0];
  return (first === "'" || first === '"') && text[text.length - 1] === first;
}

const noisePatterns = ['debugger warning:', 'frozen modules', '-xfrozen_modules=off', 'pydevd_disable_file_validation'];

/** Whether a stderr chunk is the debugger's own warning rather than the program's output. */
export function isDebuggerNoise(chunk: string): boolean {
  const text = chunk.trim().toLowerCase();
  return text !== '' && noisePatterns.some((pattern) => text.includes(pattern));
}

const doNothing = () => undefined;

/** The inspector's props from what the output context holds; an idle inspector while nothing was published. */
export function inspectorStateOf(published: { active: boolean } | null | undefined): DebugInspectorState {
  const state = (published ?? {}) as Partial<DebugInspectorState>;
  return {
    active: state.active === true,
    frames: Array.isArray(state.frames) ? state.frames : [],
    selectedFrameId: typeof state.selectedFrameId === 'number' ? state.selectedFrameId : null,
    onSelectFrame: typeof state.onSelectFrame === 'function' ? state.onSelectFrame : doNothing,
    scopes: Array.isArray(state.scopes) ? state.scopes : [],
    onExpandVariable: typeof state.onExpandVariable === 'function' ? state.onExpandVariable : doNothing,
    childrenByRef: state.childrenByRef instanceof Map ? state.childrenByRef : new Map(),
  };
}
