// The cloud runners page: the runner directory, one card per runner, and the bulk run editor for one runner.
// Nothing reaches a runner while its page is hidden or the runner warms up.
import { useCallback, useEffect, useState } from 'react';
import { Button, friendlyErrorMessage, PageHeader, Refresh, toastError } from '../../frame';
import { CloudBulkRunEditorModal } from './CloudBulkRunEditorModal';
import { CloudRunnerCard } from './CloudRunnerCard';
import { disconnectCloudBulkEvents } from './cloudEvents';
import { useCloudPageActive } from './cloudPageActive';
import { fetchCloudRunners, loadCachedCloudRunners, type CloudRunner } from './cloudRunners';

export function CloudRunnersPage() {
  const pageActive = useCloudPageActive();
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [runners, setRunners] = useState<CloudRunner[]>(() => loadCachedCloudRunners());
  const [provisioning, setProvisioning] = useState<{ expected?: number; received?: number } | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const [editor, setEditor] = useState<{ runner: CloudRunner; mode: 'new' | 'edit' } | null>(null);

  const loadDirectory = useCallback(async () => {
    setLoading(true);
    setFailed(false);
    try {
      const directory = await fetchCloudRunners();
      if (!directory.ok) throw new Error(directory.message ?? '');
      if (directory.status === 'provisioning') {
        setRunners([]);
        setProvisioning({ expected: directory.expected_count, received: directory.received_count });
      } else {
        setRunners(directory.runners);
        setProvisioning(null);
      }
    } catch (error) {
      setRunners([]);
      setProvisioning(null);
      setFailed(true);
      toastError(
        friendlyErrorMessage(error instanceof Error ? error.message : '', { fallback: 'Could not load cloud runners.' }),
      );
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (pageActive) {
      void loadDirectory();
      return;
    }
    disconnectCloudBulkEvents();
  }, [pageActive, loadDirectory]);
  useEffect(() => () => disconnectCloudBulkEvents(), []);

  const refresh = async () => {
    setRefreshing(true);
    await loadDirectory();
    setRefreshing(false);
  };

  return (
    <section aria-label="Sarnevolt" className="flex flex-1 flex-col gap-4 overflow-y-auto p-4">
      <div className="flex items-start justify-between gap-2">
        <PageHeader
          title="Sarnevolt"
          description="Each cloud runner can run one bulk forward job at a time. Configure and monitor batches per runner while your workstation is offline."
        />
        <Button
          size="sm"
          variant="secondary"
          icon={<Refresh size={14} />}
          disabled={refreshing || loading}
          onClick={() => void refresh()}
        >
          {refreshing ? 'Refreshing…' : 'Refresh runners'}
        </Button>
      </div>
      {loading && runners.length === 0 ? <p className="text-sm">Loading cloud runners from Orvantelix server…</p> : null}
      {!loading && !failed && provisioning ? (
        <div className="rounded-lg border border-[var(--color-border-standard)] p-6 text-center">
          <p className="font-semibold">Cloud runners are provisioning</p>
          <p className="text-sm">
            {typeof provisioning.received === 'number' && typeof provisioning.expected === 'number'
              ? `${provisioning.received} of ${provisioning.expected} runners ready. `
              : ''}
            Refresh runners in a minute or use Refresh runners above.
          </p>
        </div>
      ) : null}
      {runners.map((runner) => (
        <CloudRunnerCard
          key={runner.endpoint_id}
          creds={runner}
          onNewRun={() => setEditor({ runner, mode: 'new' })}
          onEditRun={() => setEditor({ runner, mode: 'edit' })}
        />
      ))}
      {editor ? (
        <CloudBulkRunEditorModal open creds={editor.runner} mode={editor.mode} onClose={() => setEditor(null)} />
      ) : null}
    </section>
  );
}
