import { useEffect, useRef } from 'react';
import { useSoftwareUpdates } from '../frame';

function Placeholder({ title }: { title: string }) {
  return (
    <section aria-label={title} className="flex flex-1 flex-col gap-4 p-6">
      <h1 className="text-left text-2xl font-semibold text-[var(--color-text-primary)]">{title}</h1>
    </section>
  );
}

/** The release list; opening it clears the unread mark once the list has loaded. */
export function AppUpdatesPage() {
  const { loading, displayUpdates, markAppUpdatesSeen } = useSoftwareUpdates();
  const markSeen = useRef(markAppUpdatesSeen);
  markSeen.current = markAppUpdatesSeen;
  useEffect(() => {
    if (!loading) void markSeen.current();
  }, [loading]);
  return (
    <section aria-label="App Updates" className="flex flex-1 flex-col gap-4 overflow-auto p-6">
      <h1 className="text-left text-2xl font-semibold text-[var(--color-text-primary)]">App Updates</h1>
      <ul className="flex flex-col gap-3">
        {displayUpdates.map((update) => (
          <li key={`${update.version}-${update.date}`} className="text-sm text-[var(--color-text-secondary)]">
            <span className="font-semibold text-[var(--color-text-primary)]">{update.version}</span> {update.date}{' '}
            {update.description}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function SupportPage() {
  return <Placeholder title="Support" />;
}

/** Publishes opted-in trading performance while signed in (comes with the account area). */
export function TradingPublishScheduler() {
  return null;
}
