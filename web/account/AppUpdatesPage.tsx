import { useEffect, useRef, useState, type MouseEvent } from 'react';
import Markdown from 'react-markdown';
import {
  ArrowDown2,
  ArrowRight2,
  Badge,
  Button,
  friendlyErrorMessage,
  Loader,
  openExternalUrl,
  PageHeader,
  Refresh2,
  toastError,
  Tooltip,
  useSoftwareUpdates,
} from '../frame';
import './releaseNotes.css';

export const bundledNoticeText = 'Showing bundled release notes below until the connection succeeds.';
export const serverIssueText = 'The update server reported an issue.';
export const noUpdatesText =
  'The server did not return any release entries. You are already on the latest known track, or nothing is published yet.';
export const liveUpdatesFailedText = 'Could not load live updates from the server.';

type SoftwareUpdate = ReturnType<typeof useSoftwareUpdates>['displayUpdates'][number];

/** The open card after the shown list changed: the first one unless the open one still exists. */
export function openCardAfterChange(open: number, length: number): number {
  if (length === 0) return -1;
  return open < 0 || open >= length ? 0 : open;
}

export function toggledCard(open: number, index: number): number {
  return open === index ? -1 : index;
}

export interface ReleaseCardProps {
  update: SoftwareUpdate;
  headerId: string;
  bodyId: string;
  open: boolean;
  onToggle(): void;
}

/** Links in the notes leave for the system browser; the app's view never navigates to them. */
function openNoteLink(event: MouseEvent<HTMLDivElement>) {
  const anchor = (event.target as Element).closest?.('a');
  if (!anchor) return;
  event.preventDefault();
  const href = anchor.getAttribute('href');
  if (href) void openExternalUrl(href);
}

export function ReleaseCard({ update, headerId, bodyId, open, onToggle }: ReleaseCardProps) {
  const Caret = open ? ArrowDown2 : ArrowRight2;
  return (
    <div className="rounded-lg border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)]">
      <div className="flex items-center gap-2 p-3">
        <button
          type="button"
          id={headerId}
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={onToggle}
          className="flex min-w-0 flex-1 items-center gap-2 text-left"
        >
          <Caret size={18} aria-hidden="true" color="currentColor" />
          <h2 className="text-base font-semibold text-[var(--color-text-primary)]">v{update.version}</h2>
          {update.date !== '' && (
            <span className="text-xs tabular-nums text-[var(--color-text-tertiary)]">{update.date}</span>
          )}
          {update.mandatory && (
            <Badge variant="error" size="sm">
              Mandatory
            </Badge>
          )}
        </button>
        {update.download_url !== '' && (
          <Button variant="secondary" size="xs" onClick={() => void openExternalUrl(update.download_url)}>
            More Details...
          </Button>
        )}
      </div>
      {open && (
        <div
          role="region"
          id={bodyId}
          aria-labelledby={headerId}
          className="border-t border-[var(--color-border-standard)] p-3"
          onClick={openNoteLink}
        >
          {update.description !== '' && (
            <p className="mb-2 text-sm text-[var(--color-text-secondary)]">{update.description}</p>
          )}
          {update.release_notes !== '' && (
            <div className="release-notes">
              <Markdown>{update.release_notes}</Markdown>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

/** The releases of the application, newest first, live or from the built-in copy. */
export function AppUpdatesPage() {
  const {
    loading,
    displayUpdates,
    serverMessage,
    networkOk,
    apiSuccess,
    usedBundledFallback,
    appVersion,
    refetch,
    markAppUpdatesSeen,
  } = useSoftwareUpdates();
  const [openCard, setOpenCard] = useState(0);
  const toastShown = useRef(false);
  const markSeen = useRef(markAppUpdatesSeen);
  markSeen.current = markAppUpdatesSeen;

  // A new list object is a load that brought the feed's entries; the built-in copy is always the same one.
  useEffect(() => {
    setOpenCard((open) => openCardAfterChange(open, displayUpdates.length));
  }, [displayUpdates]);

  useEffect(() => {
    if (!loading) void markSeen.current();
  }, [loading, displayUpdates]);

  useEffect(() => {
    if (!usedBundledFallback || toastShown.current) return;
    toastShown.current = true;
    toastError(
      serverMessage.trim() === ''
        ? liveUpdatesFailedText
        : friendlyErrorMessage(serverMessage, { fallback: liveUpdatesFailedText }),
    );
  }, [usedBundledFallback, serverMessage]);

  const noticeShown = !networkOk || !apiSuccess || usedBundledFallback;
  const emptyShown = !loading && displayUpdates.length === 0 && !usedBundledFallback;
  return (
    <section aria-label="App Updates" className="flex flex-1 flex-col gap-4 overflow-y-auto p-6">
      <div className="flex items-start justify-between gap-4">
        <PageHeader
          title="App Updates"
          description={`Release notes and updates from Orvantelix. This app is v${appVersion}.`}
        />
        <Tooltip content="Refresh updates list">
          <Button
            variant="tertiary"
            size="sm"
            icon={<Refresh2 size={18} color="currentColor" />}
            disabled={loading}
            onClick={() => void refetch()}
          >
            Refresh
          </Button>
        </Tooltip>
      </div>
      {loading ? (
        <div className="flex justify-center py-10">
          <Loader />
        </div>
      ) : (
        <>
          {noticeShown && (
            <div
              role="status"
              className="rounded-lg border border-[var(--color-border-standard)] p-3 text-[var(--color-text-secondary)]"
            >
              {usedBundledFallback ? (
                <p className="text-xs">{bundledNoticeText}</p>
              ) : (
                <p className="text-sm">{serverMessage || serverIssueText}</p>
              )}
            </div>
          )}
          {usedBundledFallback && displayUpdates.length > 0 && (
            <div>
              <Badge variant="accent" size="sm">
                Offline copy
              </Badge>
            </div>
          )}
          {emptyShown ? (
            <div className="flex flex-col gap-2 py-6 text-center">
              <h2 className="text-lg font-semibold text-[var(--color-text-primary)]">No published updates</h2>
              <p className="text-sm text-[var(--color-text-secondary)]">{serverMessage || noUpdatesText}</p>
            </div>
          ) : (
            <div className="flex flex-col gap-3">
              {displayUpdates.map((update, index) => (
                <ReleaseCard
                  key={`${update.version}-${update.date}-${index}`}
                  update={update}
                  headerId={`software-update-h-${index}`}
                  bodyId={`software-update-p-${index}`}
                  open={openCard === index}
                  onToggle={() => setOpenCard((open) => toggledCard(open, index))}
                />
              ))}
            </div>
          )}
        </>
      )}
    </section>
  );
}
