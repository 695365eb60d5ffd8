import { appName, appVersion, siteUrl } from '../appConstants';
import { Button, Modal } from '../ui';

export const chartLibrarySiteUrl = 'https://www.tradingview.com';

function ExternalLink({ href }: { href: string }) {
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" className="underline">
      {href}
    </a>
  );
}

/** The product, its version and the credit of the chart library. */
export function AboutDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="sm"
      title={`About ${appName}`}
      description={`${appName} is a trading workspace for monitoring markets, managing strategies, and running ${appName} workflows in one place.`}
      icon={<img src="/images/orvantelix_o.png" alt="Orvantelix icon" draggable={false} style={{ height: 40 }} />}
      footer={
        <div className="flex w-full justify-end">
          <Button variant="primary" size="md" onClick={onClose}>
            Close
          </Button>
        </div>
      }
    >
      <div className="space-y-3 text-sm text-[var(--color-text-secondary)]">
        <p>
          <strong className="text-[var(--color-text-primary)]">App:</strong> {appName}
        </p>
        <p>
          <strong className="text-[var(--color-text-primary)]">Version:</strong> {appVersion}
        </p>
        <p>
          <ExternalLink href={siteUrl} />
        </p>
        <div className="border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3">
          <p className="font-semibold" style={{ fontVariant: 'small-caps' }}>
            About Charts
          </p>
          <p>TradingView Lightweight Charts™</p>
          <p>(c) TradingView, Inc.</p>
          <p>
            <ExternalLink href={chartLibrarySiteUrl} />
          </p>
        </div>
      </div>
    </Modal>
  );
}
