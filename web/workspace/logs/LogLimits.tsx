// "About log limits": why a log view holds only its most recent lines.

import { useState } from 'react';
import { Button, joinClassNames, Modal } from '../../frame';
import { maxLogRows } from './logSizing';
import { runEventLogLimit } from './runEventLog';

export type LogLimitsVariant = 'local' | 'cloud-bulk';

/** What a cloud runner keeps by default: events in all, and stdout/stderr lines. */
export const cloudLogCapA = 500;
export const cloudLogCapB = 500;

const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
export const formatCount = (value: number): string => countFormat.format(Math.trunc(value));

const adviceParagraph =
  'If your strategy can generate thousands of log lines over a long session, consider integrating a standard logging solution—such as writing structured logs to a file, sending them to a cloud log service, or using external observability—instead of relying on heavy print output.';

export function LogLimitsNotice(variant: LogLimitsVariant | undefined): { title: string; paragraphs: string[] } {
  if (variant === 'cloud-bulk')
    return {
      title: 'About log limits',
      paragraphs: [
        `This panel shows at most the most recent ${formatCount(maxLogRows)} log lines. When your bulk run produces more output, older lines are dropped from the in-app view.`,
        `Your cloud runner also caps stored logs (by default up to ${formatCount(cloudLogCapA)} total events and ${formatCount(cloudLogCapB)} stdout/stderr lines). Older print output may be removed on the runner before you can reload it.`,
        adviceParagraph,
      ],
    };
  return {
    title: 'About log limits',
    paragraphs: [
      `This panel keeps at most the most recent ${formatCount(runEventLogLimit)} log lines in memory. When output exceeds that limit, the oldest lines are dropped automatically.`,
      adviceParagraph,
    ],
  };
}

export interface LogLimitsDialogProps {
  open: boolean;
  onClose(): void;
  variant: LogLimitsVariant;
}

export function LogLimitsDialog({ open, onClose, variant }: LogLimitsDialogProps) {
  const notice = LogLimitsNotice(variant);
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="md"
      title={notice.title}
      footer={
        <Button variant="primary" fullWidth onClick={onClose}>
          I understand
        </Button>
      }
    >
      <div className="flex flex-col gap-3">
        {notice.paragraphs.map((paragraph) => (
          <p key={paragraph} className="text-[13px] text-text-secondary">
            {paragraph}
          </p>
        ))}
      </div>
    </Modal>
  );
}

export interface LogLimitsLinkProps {
  variant: LogLimitsVariant;
  className?: string;
}

/** The small link above a log list that opens the notice. */
export function LogLimitsLink({ variant, className }: LogLimitsLinkProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        className={joinClassNames(
          'self-end text-[11px] text-[var(--color-lime)] underline underline-offset-2 hover:opacity-80',
          className,
        )}
        onClick={() => setOpen(true)}
      >
        About log limits?
      </button>
      <LogLimitsDialog open={open} onClose={() => setOpen(false)} variant={variant} />
    </>
  );
}
