// The argument and result of one assistant turn, and the pending edit it hands to the Accept/Undo bar.

import { type AiLineHighlight, type IdeFolder, type IdeTab, type WorkspaceSnapshots } from '../../workspace';
import type { ChatMessage } from '../chat/chatStore';
import type { ModelKeys } from '../chat/modelKeys';
import type { ProviderReply, SendAnthropicOptions } from '../core/providerClient';
import type { AssistantMode } from '../core/systemPrompt';

export type PendingEditKind = 'create' | 'edit';

/** One applied step of an answer, as Undo takes it back. */
export interface AppliedStep {
  kind: PendingEditKind;
  tabId: string;
  /** Empty for a created file; for an edit, the tab's text just before the step. */
  beforeContent: string;
}

export interface PendingFileEdit extends AppliedStep {
  id: string;
  fileTitle: string;
  /** Markdown shown in the Accept/Undo bar. */
  summary: string;
  /** Every step of the answer in the order applied (the last one is the record's own kind, tab and text). */
  steps: AppliedStep[];
}

export interface AssistantTurnResult {
  actionsCount: number;
  pauseForPending: boolean;
  fatalError: boolean;
}

/** The workspace operations a turn uses, as the IDE workspace offers them. */
export interface TurnWorkspaceOperations {
  saveTabAsCopy(title: unknown, content: unknown, folderId?: string | null): ({ tabId: string } & WorkspaceSnapshots) | null;
  updateTabContentForAi(tabId: string, content: unknown): WorkspaceSnapshots;
  ensureFolderPathFromRoot(segments: readonly unknown[] | null | undefined): string | null;
  handleSelect(tabId: string, options?: { goToLine1?: unknown }): void;
  setAiLineHighlight(highlight: AiLineHighlight | null): void;
  syncWorkspaceToSnapshot(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): Promise<void>;
  refreshWorkspaceFromDiskNow(): Promise<void>;
  /** Takes back a created file (its tab and its file on disk). */
  deleteTab(tabId: string): void;
  /** Puts a text back into a tab, as the user's own edit. */
  updateTabContent(tabId: string, content: unknown): void;
}

export interface AssistantTurnRequest extends TurnWorkspaceOperations {
  newId: () => string;
  isContinuation: boolean;
  assistantMode: AssistantMode;
  modelKeys: ModelKeys;
  conversation: readonly ChatMessage[];
  workspaceReady: boolean;
  workspaceRootPath: string;
  activeTab: IdeTab | null;
  activeTabId: string | null;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  setMessages: (update: (messages: ChatMessage[]) => ChatMessage[]) => void;
  setWorkStatus: (status: string) => void;
  /** Hands the answer's steps to the Accept/Undo bar; null takes back what was handed over. */
  setPendingFileEdit: (edit: PendingFileEdit | null) => void;
  /**
   * The workspace's tabs as they are now. An edit step reads the text it replaces from here, so that what the
   * user typed while the answer streamed is what Undo brings back; without it the run's own lists are used.
   */
  currentTabs?: () => readonly IdeTab[];
  /** Where the provider request goes; the provider client unless a test or bench hands in its own. */
  sendMessages?: (options: SendAnthropicOptions) => Promise<ProviderReply>;
  /** Whether the page runs in the desktop shell; asked of the IDE unless handed in. */
  inDesktopShell?: () => boolean;
  /** The core system prompt; built once per page unless handed in. */
  systemPrompt?: () => Promise<string>;
}
