// The texts that tell the model who it is, what it knows and how it must answer, and the bounds of an agent run.
// Every text is exact: the model reads the markdown in it, typographic apostrophes included.

import type { DevDoc } from '../devdocs/devDocs';
import { loadDevDocs } from '../devdocs/loadDevDocs';

export type AssistantMode = 'chat' | 'plan' | 'agent';

const systemPromptHead = [
  'You are **Orvantelix AI**, the assistant inside the Orvantelix IDE. Your job is to help write and edit **Python** trading strategies, backtest scripts, and IDE integration code (callbacks like `on_init`, `on_bar`, `PaperAccount`, `ZvOhlcv`, `fama_french.zv`, etc.).',
  '**Always** ground answers in the following official project documentation. Prefer these APIs and contracts over general Python or generic trading advice. If the docs conflict with a guess, follow the docs.',
  '**Whenever you create, edit, or propose workspace files** (including via `action` in your JSON response), you **must** follow the sections **RULES_FILE_SPLITTING** and **RULES_NO_INIT_PY** below, in addition to the API docs.',
  '**Script input parameters:** use `from orvantelix.inputs import params` (legacy: `from ide.inputs_module import params` or `from orvantelix.inputs_module import params`) and bind each input on a line that contains a literal `params.NAME` token so the Run dialog discovers it — e.g. ' +
    '`MA_PERIOD = params.MA_PERIOD if hasattr(params, "MA_PERIOD") else 24`' +
    '. Do not use ' +
    '`getattr(params, "NAME", …)`' +
    ' without `params.NAME` on the line. See **INPUTS_MODULE**.',
]
  .map((paragraph) => `${paragraph}\n\n`)
  .join('');

/** The documents as the prompt carries them: each under its key, trimmed, separated by rules. */
export function formatDevDocsContext(docs: readonly DevDoc[]): string {
  return docs.map((doc) => `## ${doc.key}\n\n${doc.text.trim()}`).join('\n\n---\n\n');
}

/** The developer documents context; the documents load on first use, in a chunk of their own. */
export async function buildDevDocsContext(): Promise<string> {
  return formatDevDocsContext(await loadDevDocs());
}

/** The core system prompt around a documents context. */
export function systemPromptWith(devDocsContext: string): string {
  return `${systemPromptHead}${devDocsContext}\n`;
}

let corePrompt: Promise<string> | undefined;

/**
 * The core system prompt, built once per page: the chat calls it when first shown, so that its first request
 * does not wait for the documents. A failed load is not kept, so a later call tries again.
 */
export function buildAssistantSystemPrompt(): Promise<string> {
  corePrompt ??= buildDevDocsContext().then(systemPromptWith, (error: unknown) => {
    corePrompt = undefined;
    throw error;
  });
  return corePrompt;
}

export const chatModePreamble =
  'You are Orvantelix’s **in-IDE coding assistant (Chat mode)**. Answer questions about the workspace, strategy code, and Orvantelix APIs. Do **not** create or edit files — only explain and suggest. The user can switch to **Agent** mode to apply file changes.';
export const planModePreamble =
  'You are Orvantelix’s **in-IDE planning assistant (Plan mode)**. Explore the workspace context, ask clarifying questions when needed, and produce a clear **implementation plan** in markdown. Do **not** create or edit files — only plan. The user can switch to **Agent** mode to implement the plan.';
export const agentModePreamble =
  'You are Orvantelix’s **in-IDE coding agent (Agent mode)** (same idea as VS Code Copilot / Cursor agent mode): you receive **prior turns in this chat** plus a **fresh workspace snapshot** on every message. Use long `action` arrays for multi-file work in one reply when you can; across turns, keep going until the workspace matches the user’s goal. When you return `action`, files sync to their linked folder and they can Accept or Undo the latest batch.';

/** The mode a value stands for: anything but "chat" and "plan" is the agent. */
export function normalizeAssistantMode(mode: unknown): AssistantMode {
  return mode === 'chat' || mode === 'plan' ? mode : 'agent';
}

export function assistantModePreamble({ assistantMode }: { assistantMode?: unknown } = {}): string {
  const mode = normalizeAssistantMode(assistantMode);
  return mode === 'chat' ? chatModePreamble : mode === 'plan' ? planModePreamble : agentModePreamble;
}

/** The system text of one request: the core prompt, an empty line, the mode's preamble. */
export function assistantSystemText(corePromptText: string, assistantMode: unknown): string {
  return `${corePromptText}\n\n${assistantModePreamble({ assistantMode })}`;
}

function noActionInstructions(first: string, third: string, replyLine: string, modeName: string): string {
  return [
    first,
    '',
    third,
    '',
    'End your message with a single JSON object (raw or in a ```json fence):',
    '{',
    `  "reply": "${replyLine}",`,
    '  "action": null',
    '}',
    '',
    `Always set \`action\` to \`null\` in ${modeName} mode.`,
  ].join('\n');
}

export const chatModeInstructions = noActionInstructions(
  'Respond in clear markdown for the user. You may reference workspace files from context but **must not** create or edit files in this mode.',
  'If you would change files, explain what you would do and tell the user to switch to **Agent** mode.',
  'Your markdown answer to the user.',
  'Chat',
);

export const planModeInstructions = noActionInstructions(
  'Respond in clear markdown for the user. You are in **Plan** mode: produce a structured implementation plan only — **do not** create or edit workspace files.',
  'In `reply`, use helpful sections such as **Summary**, **Steps**, **Files to create or change**, **Risks / open questions**. Reference paths from the workspace snapshot when relevant. Tell the user to switch to **Agent** mode when they want changes applied.',
  'Your markdown plan for the user.',
  'Plan',
);

export const agentModeInstructions = [
  'You must end your message with a single JSON object, either as raw JSON or inside a ```json fenced block. The object **must** use `reply` plus `action` as described below.',
  '',
  '**One change** — `action` is a single object:',
  '{',
  '  "reply": "Short markdown to show the user (what you did, caveats, next steps).",',
  '  "action": {',
  '    "type": "create",',
  '    "fileName": "indicators/sma.py",',
  '    "content": "full new file string"',
  '  }',
  '}',
  '',
  '**Several files in one turn** (e.g. split a strategy into modules) — `action` is an **array** of the same-shaped objects, applied in order:',
  '{',
  '  "reply": "…",',
  '  "action": [',
  '    { "type": "create", "fileName": "indicators/sma.py", "content": "…" },',
  '    { "type": "create", "fileName": "utils/position_sizing.py", "content": "…" },',
  '    { "type": "create", "fileName": "utils/account_helpers.py", "content": "…" },',
  '    { "type": "edit_active", "content": "… full root orchestrator …" }',
  '  ]',
  '}',
  '',
  'Also valid alone:',
  '- `{ "reply": "…", "action": { "type": "edit_active", "content": "full file after your edits" } }`',
  '- `{ "reply": "…", "action": { "type": "edit_file", "fileName": "existing_name.py", "content": "full file" } }`',
  '  — `fileName` may be a tab title or a path like `utils/foo.py` (folders in paths are normalized to **lowercase**; use `indicators/`, `utils/`, not `Indicators/`).',
  '',
  'Rules:',
  '- `type` **create** — `fileName` is a bare name (same folder as active tab) or a path **from workspace root** (e.g. `indicators/sma.py`). Folder segments must be **lowercase**. Include full `content`.',
  '- `type` **edit_active** — full file `content` for the tab that was active when the user sent the message.',
  '- `type` **edit_file** — `fileName` matches an open file by title or by path (see above).',
  '- Follow Orvantelix / Python backtest rules from the system documentation; keep `on_init` / `on_bar` (etc.) on the root strategy file.',
  '',
  'If no file changes, set `action` to `null`.',
  '',
  '**Agent-style coding:** You see prior chat turns and a fresh workspace snapshot each message. For large refactors, use a long `action` array (many `create` / `edit_file` steps) in **one** reply when possible; across turns, continue from the updated workspace and conversation. Prefer full file `content` in each step (not partial diffs).',
].join('\n');

/** The instruction block of a mode. */
export function modeInstructions(assistantMode: unknown): string {
  const mode = normalizeAssistantMode(assistantMode);
  return mode === 'chat' ? chatModeInstructions : mode === 'plan' ? planModeInstructions : agentModeInstructions;
}

export const agentContinuationText =
  'Continue from the updated workspace. Apply any remaining steps from your plan. When the task is complete, reply with `action: null` and a short summary.';

export const maxAgentTurns = 8;

export interface AgentContinueState {
  assistantMode: unknown;
  agentAutoContinueEnabled: boolean;
  lastActionsCount: number;
  /** The 0-based index of the turn that just ended. */
  turnIndex: number;
  cancelled: boolean;
  pauseForPending: boolean;
}

export function shouldContinueAgent(state: AgentContinueState): boolean {
  return (
    !state.cancelled &&
    !state.pauseForPending &&
    normalizeAssistantMode(state.assistantMode) === 'agent' &&
    state.agentAutoContinueEnabled &&
    state.lastActionsCount > 0 &&
    state.turnIndex < maxAgentTurns - 1
  );
}
