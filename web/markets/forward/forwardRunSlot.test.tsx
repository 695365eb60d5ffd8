import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AttachedAlgosListSlot, ForwardRunLogsPanelSlot } from './ForwardRunParts';
import { clearForwardRunServices, forwardRunServices, provideForwardRunServices } from './forwardRunSlot';

afterEach(() => {
  clearForwardRunServices();
  cleanup();
});

describe('the forward-run slot', { timeout: 30_000 }, () => {
  it('draws nothing and holds nothing while empty', () => {
    const { container } = render(
      <>
        <AttachedAlgosListSlot chartTabId="t" algos={[]} />
        <ForwardRunLogsPanelSlot />
      </>,
    );
    expect(container.innerHTML).toBe('');
    expect(forwardRunServices()).toEqual({});
  });

  it('draws what the forward-run side handed in, with the given properties', () => {
    provideForwardRunServices({ AttachedAlgosList: ({ chartTabId }) => <p>algos of {chartTabId}</p> });
    provideForwardRunServices({ ForwardRunLogsPanel: () => <p>logs</p> });
    const { container } = render(
      <>
        <AttachedAlgosListSlot chartTabId="tab-1" algos={[]} />
        <ForwardRunLogsPanelSlot />
      </>,
    );
    expect(container.textContent).toBe('algos of tab-1logs');
  });
});
