// The bar under the transcript while a file change made by the assistant waits for the user's Accept or Undo.

import { Button } from '../../frame';
import { AssistantMarkdown } from './AssistantMarkdown';

export interface PendingEditBarProps {
  /** Markdown of one line (bold, code, links), as the assistant's turn writes it. */
  summary: string;
  onAccept: () => void;
  onUndo: () => void;
}

export function PendingEditBar({ summary, onAccept, onUndo }: PendingEditBarProps) {
  return (
    <div
      role="status"
      data-testid="pending-edit-bar"
      className="flex items-center gap-2 border-t border-border-subtle bg-bg-card px-3 py-2 text-[12px] text-text-secondary"
    >
      <AssistantMarkdown inline className="min-w-0 flex-1 break-words">
        {summary}
      </AssistantMarkdown>
      <Button type="button" variant="accent" size="xs" onClick={() => onAccept()}>
        Accept
      </Button>
      <Button type="button" variant="secondary" size="xs" onClick={() => onUndo()}>
        Undo
      </Button>
    </div>
  );
}
