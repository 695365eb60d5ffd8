// What the assistant panel shows when there is nothing to show: no workspace folder, or an empty transcript.

import type { ReactNode } from 'react';
import { FolderOpen, Key, type Icon } from '../../frame';
import { AssistantRobotIcon } from './AssistantRobotIcon';

export type AssistantEmptyStateVariant = 'default' | 'workspace';

export interface AssistantTip {
  id: 'connect' | 'files' | 'mention';
  /** Without an icon the tip shows the "@" badge. */
  icon?: Icon;
  text: ReactNode;
}

export const assistantTips: readonly AssistantTip[] = [
  {
    id: 'connect',
    icon: Key,
    text: (
      <>
        Use <strong>Connect model</strong> to add your API key
      </>
    ),
  },
  { id: 'files', icon: FolderOpen, text: 'Open files in the workspace so the AI can edit them' },
  {
    id: 'mention',
    text: (
      <>
        Type <strong>@</strong> in the message box to reference a file
      </>
    ),
  },
];

function MentionBadge() {
  return (
    <span
      aria-hidden
      className="inline-flex h-4 w-4 shrink-0 items-center justify-center rounded-[4px] border border-border-subtle font-mono text-[10px] leading-none"
    >
      @
    </span>
  );
}

export interface AssistantEmptyStateProps {
  variant?: AssistantEmptyStateVariant;
}

export function AssistantEmptyState({ variant = 'default' }: AssistantEmptyStateProps) {
  const workspace = variant === 'workspace';
  return (
    <div className="flex h-full w-full items-center justify-center p-4">
      <div
        role="status"
        data-variant={workspace ? 'workspace' : 'default'}
        className="flex max-w-[22rem] flex-col items-center gap-2 rounded-[8px] border border-border-subtle bg-bg-card px-4 py-5 text-center"
      >
        <span className="text-lime">
          {workspace ? (
            <FolderOpen size={26} variant="Linear" color="currentColor" aria-hidden />
          ) : (
            <AssistantRobotIcon size={26} />
          )}
        </span>
        <h3 className="text-[15px] font-semibold text-text-primary">Orvantelix AI</h3>
        {workspace ? (
          <p className="text-[13px] text-text-secondary">
            Select a workspace folder in the <strong>Files</strong> sidebar to use the coding assistant.
          </p>
        ) : (
          <>
            <p className="text-[13px] text-text-secondary">
              Connect your provider API key, pick a model, then chat with the coding assistant.
            </p>
            <section className="mt-2 w-full rounded-[6px] border border-border-subtle p-3 text-left">
              <h4 className="mb-2 text-[12px] font-semibold uppercase tracking-[0.1em] text-text-tertiary">
                Getting started
              </h4>
              <ul className="flex flex-col gap-2 text-[12px] text-text-secondary">
                {assistantTips.map(({ id, icon: TipIcon, text }) => (
                  <li key={id} data-tip={id} className="flex items-start gap-2">
                    {TipIcon && id !== 'mention' ? (
                      <TipIcon size={16} variant="Linear" color="currentColor" aria-hidden className="shrink-0" />
                    ) : (
                      <MentionBadge />
                    )}
                    <span>{text}</span>
                  </li>
                ))}
              </ul>
            </section>
          </>
        )}
      </div>
    </div>
  );
}
