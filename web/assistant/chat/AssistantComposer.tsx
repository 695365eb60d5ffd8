// The assistant's message box. It holds only the mention menu's state and a drag in progress: the text, the
// draft attachments, the settings and the sending belong to the chat controller, which passes them in.

import { useId, useRef, useState, type ClipboardEvent, type DragEvent, type FormEvent, type KeyboardEvent } from 'react';
import { Badge, Button, Checkbox, DirectUp, DocumentUpload, joinClassNames, MessageProgramming } from '../../frame';
import { filterMentionOptions, findMentionQuery, insertMention, type FileMentionOption } from '../core/mentions';
import type { AssistantMode } from '../core/systemPrompt';
import type { DraftAttachment } from './chatStore';
import { MentionMenu } from './MentionMenu';
import { MenuPicker } from './MenuPicker';
import { assistantModes, isAssistantMode } from './modelKeys';

export const composerPlaceholder = 'Message Orvantelix AI… (Shift+Enter to send, @ to reference a file)';
export const composerHint = 'Drop files, paste, attach, or type @ to reference a workspace file';
export const autoContinueTooltip = 'Auto-continue until the model stops or you click Stop';

export interface AssistantComposerProps {
  value: string;
  onChange: (text: string) => void;
  onSend: () => void;
  canSend: () => boolean;
  onConnectModels?: () => void;
  connectedModelName?: string | null;
  assistantMode?: AssistantMode;
  agentAutoContinueEnabled?: boolean;
  onAssistantModeChange?: (mode: AssistantMode) => void;
  onAgentAutoContinueChange?: (enabled: boolean) => void;
  agentRunning?: boolean;
  onStopAgent?: () => void;
  draftAttachments?: readonly DraftAttachment[];
  onAddFiles: (files: File[]) => void;
  onRemoveAttachment: (id: string) => void;
  fileMentionOptions?: readonly FileMentionOption[];
  workspaceReady?: boolean;
  disabled?: boolean;
  placeholder?: string;
}

interface MentionState {
  open: boolean;
  query: string;
  start: number;
  highlight: number;
}

const closedMention: MentionState = { open: false, query: '', start: 0, highlight: 0 };
/** Keys the open menu takes; their release must not look at the text again. */
const menuKeys = new Set(['ArrowDown', 'ArrowUp', 'Enter', 'Tab', 'Escape']);

/** Files of a paste: the clipboard's files, else its items of kind file that yield one. */
function pastedFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  if (data.files && data.files.length > 0) return Array.from(data.files);
  return Array.from(data.items ?? []).flatMap((item) => {
    if (item.kind !== 'file') return [];
    const file = item.getAsFile();
    return file ? [file] : [];
  });
}

export function AssistantComposer({
  value,
  onChange,
  onSend,
  canSend,
  onConnectModels,
  connectedModelName,
  assistantMode = 'agent',
  agentAutoContinueEnabled = true,
  onAssistantModeChange,
  onAgentAutoContinueChange,
  agentRunning = false,
  onStopAgent,
  draftAttachments = [],
  onAddFiles,
  onRemoveAttachment,
  fileMentionOptions = [],
  workspaceReady = true,
  disabled = false,
  placeholder = composerPlaceholder,
}: AssistantComposerProps) {
  const [mention, setMention] = useState<MentionState>(closedMention);
  const [dragging, setDragging] = useState(false);
  const dragDepth = useRef(0);
  const skipNextKeyUp = useRef(false);
  const textRef = useRef<HTMLTextAreaElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const hintId = useId();
  const menuId = useId();

  const rows = mention.open ? filterMentionOptions(fileMentionOptions, mention.query) : [];
  const maySend = canSend() && !disabled;

  const closeMenu = () => setMention(closedMention);

  const track = (text: string, caret: number | null | undefined) => {
    const at = typeof caret === 'number' ? caret : text.length;
    const found = workspaceReady && fileMentionOptions.length > 0 ? findMentionQuery(text, at) : undefined;
    if (!found) {
      setMention(closedMention);
      return;
    }
    const matching = filterMentionOptions(fileMentionOptions, found.query).length;
    setMention((current) => ({
      open: true,
      query: found.query,
      start: found.start,
      highlight: Math.min(current.open ? current.highlight : 0, Math.max(matching - 1, 0)),
    }));
  };

  const send = () => {
    if (maySend && !mention.open) onSend();
  };

  const insert = (path: string) => {
    const box = textRef.current;
    const caret = box && typeof box.selectionStart === 'number' ? box.selectionStart : value.length;
    const { nextText, nextCursor } = insertMention(value, caret, mention.start, path);
    onChange(nextText);
    closeMenu();
    requestAnimationFrame(() => {
      const target = textRef.current;
      if (!target) return;
      target.focus();
      target.setSelectionRange(nextCursor, nextCursor);
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const { key } = event;
    if (mention.open && rows.length > 0 && (key === 'ArrowDown' || key === 'ArrowUp')) {
      event.preventDefault();
      skipNextKeyUp.current = true;
      const step = key === 'ArrowDown' ? 1 : rows.length - 1;
      setMention((current) => ({ ...current, highlight: (current.highlight + step) % rows.length }));
      return;
    }
    if (mention.open && rows.length > 0 && (key === 'Enter' || key === 'Tab')) {
      event.preventDefault();
      skipNextKeyUp.current = true;
      const row = rows[Math.min(mention.highlight, rows.length - 1)];
      if (row) insert(row.path);
      return;
    }
    if (mention.open && key === 'Escape') {
      event.preventDefault();
      skipNextKeyUp.current = true;
      closeMenu();
      return;
    }
    if (key === 'Enter' && event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  const onKeyUp = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (skipNextKeyUp.current && menuKeys.has(event.key)) {
      skipNextKeyUp.current = false;
      return;
    }
    track(event.currentTarget.value, event.currentTarget.selectionStart);
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = pastedFiles(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    onAddFiles(files);
  };

  const onDragEnter = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    dragDepth.current += 1;
    setDragging(true);
  };
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  };
  const onDragLeave = () => {
    dragDepth.current = Math.max(0, dragDepth.current - 1);
    if (dragDepth.current === 0) setDragging(false);
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    dragDepth.current = 0;
    setDragging(false);
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length > 0) onAddFiles(files);
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    send();
  };

  const mode = assistantModes.find((candidate) => candidate.id === assistantMode);

  return (
    <form className="flex flex-col gap-2" onSubmit={onSubmit}>
      {draftAttachments.length > 0 && (
        <div role="list" aria-label="Files to send" className="flex flex-wrap gap-1.5">
          {draftAttachments.map((draft) => (
            <div
              key={draft.id}
              role="listitem"
              className="flex items-center gap-1 rounded-sm border border-border-standard bg-bg-card px-1.5 py-0.5 text-xs"
            >
              {draft.isImage && draft.objectUrl && (
                <img src={draft.objectUrl} alt="" className="h-5 w-5 rounded-sm object-cover" />
              )}
              <span className="max-w-[8rem] truncate" title={draft.file.name}>
                {draft.file.name}
              </span>
              <button
                type="button"
                aria-label={`Remove ${draft.file.name}`}
                className="text-text-tertiary hover:text-text-primary"
                onClick={() => onRemoveAttachment(draft.id)}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      )}

      <div className="flex items-center gap-2">
        <input
          ref={fileRef}
          type="file"
          multiple
          hidden
          data-testid="composer-file-input"
          onChange={(event) => {
            const files = Array.from(event.currentTarget.files ?? []);
            if (files.length > 0) onAddFiles(files);
            event.currentTarget.value = '';
          }}
        />
        <Button
          type="button"
          variant="secondary"
          size="xs"
          iconOnly
          icon={<DocumentUpload size={16} variant="Linear" color="currentColor" />}
          label="Attach files"
          aria-label="Attach files"
          title="Attach files"
          disabled={disabled}
          onClick={() => fileRef.current?.click()}
        />
        <p id={hintId} className="line-clamp-2 text-[11px] text-text-tertiary">
          {composerHint}
        </p>
      </div>

      <div
        data-testid="composer-frame"
        data-dragging={dragging || undefined}
        className={joinClassNames(
          'relative rounded-md border bg-bg-card',
          dragging
            ? 'border-lime ring-2 ring-[color-mix(in_srgb,var(--color-lime)_40%,transparent)]'
            : 'border-border-standard',
        )}
        onDragEnter={onDragEnter}
        onDragOver={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
      >
        <MentionMenu
          id={menuId}
          open={mention.open}
          options={fileMentionOptions}
          query={mention.query}
          highlightIndex={mention.highlight}
          onHighlightChange={(index) => setMention((current) => ({ ...current, highlight: index }))}
          onSelect={insert}
        />
        <textarea
          ref={textRef}
          aria-label="Message input"
          aria-describedby={hintId}
          aria-expanded={mention.open}
          aria-haspopup="listbox"
          aria-controls={mention.open ? menuId : undefined}
          role="combobox"
          aria-autocomplete="list"
          aria-multiline="true"
          value={value}
          placeholder={placeholder}
          disabled={disabled}
          className="block h-[6.85rem] w-full resize-none overflow-y-auto bg-transparent px-3 py-2 pb-10 text-sm outline-none"
          onChange={(event) => {
            onChange(event.target.value);
            track(event.target.value, event.target.selectionStart);
          }}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
          onClick={(event) => track(event.currentTarget.value, event.currentTarget.selectionStart)}
          onPaste={onPaste}
        />
        <div className="absolute bottom-2 right-2">
          <Button
            type="submit"
            variant="accent"
            size="xs"
            icon={<DirectUp size={14} variant="Linear" color="currentColor" />}
            title="Send (Shift+Enter)"
            disabled={!maySend}
          >
            Send
          </Button>
        </div>
      </div>

      {onConnectModels && (
        <div className="flex flex-wrap items-center gap-2">
          <span title={connectedModelName ? connectedModelName : 'No API key saved'}>
            <Badge size="xs" dot variant={connectedModelName ? 'success' : 'warning'}>
              {connectedModelName ? connectedModelName : 'Not connected'}
            </Badge>
          </span>
          <MenuPicker
            label="Assistant mode"
            text={mode?.label ?? 'Agent'}
            title={mode?.hint ?? 'Assistant mode'}
            value={assistantMode}
            items={assistantModes}
            size="xs"
            side="top"
            minWidth={200}
            disabled={disabled}
            onPick={(id) => isAssistantMode(id) && onAssistantModeChange?.(id)}
          />
          {assistantMode === 'agent' && (
            <span title={autoContinueTooltip}>
              <Checkbox
                size="sm"
                label="Auto"
                checked={agentAutoContinueEnabled}
                disabled={disabled}
                onChange={(checked) => onAgentAutoContinueChange?.(checked)}
              />
            </span>
          )}
          {agentRunning && onStopAgent && (
            <Button type="button" variant="secondary" size="xs" onClick={onStopAgent}>
              Stop
            </Button>
          )}
          <Button
            type="button"
            variant="secondary"
            size="xs"
            icon={<MessageProgramming size={14} variant="Linear" color="currentColor" />}
            onClick={onConnectModels}
          >
            Connect model
          </Button>
        </div>
      )}
    </form>
  );
}
