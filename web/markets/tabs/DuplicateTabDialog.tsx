import { Button, InfoCircle, Modal, useBusy } from '../../frame';

export interface DuplicateTabDialogProps {
  open: boolean;
  variant?: 'other-tab' | 'active-tab';
  symbol: string;
  onClose(): void;
  onGoToExisting?(): void;
  onOpenNew(): void | Promise<void>;
}

/** The question asked before a second chart tab with the same symbol is opened. */
export function DuplicateTabDialog({
  open,
  variant = 'other-tab',
  symbol,
  onClose,
  onGoToExisting,
  onOpenNew,
}: DuplicateTabDialogProps) {
  const { busy, run } = useBusy();
  const shown = symbol.trim() || 'This symbol';
  const activeTab = variant === 'active-tab';
  const openNew = () =>
    run(async () => {
      try {
        await onOpenNew();
      } finally {
        onClose();
      }
    });
  const goToExisting = () => {
    onGoToExisting?.();
    onClose();
  };
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="md"
      icon={<InfoCircle size={24} />}
      title={activeTab ? `Already viewing ${shown}` : `${shown} is already open`}
      description={
        activeTab
          ? 'This chart tab already shows this symbol. Open another chart tab with the same symbol?'
          : 'A chart tab already shows this symbol. Switch to that tab or open another chart tab for the same symbol.'
      }
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant={activeTab ? 'primary' : 'secondary'} isLoading={busy} onClick={() => void openNew()}>
            Open new tab
          </Button>
          {activeTab ? null : (
            <Button variant="primary" onClick={goToExisting}>
              Go to existing tab
            </Button>
          )}
        </div>
      }
    />
  );
}
