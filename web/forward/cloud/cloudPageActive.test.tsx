import { act, cleanup, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { useCloudPageActive } from './cloudPageActive';

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

function Probe() {
  return <p>{String(useCloudPageActive())}</p>;
}

afterEach(() => {
  cleanup();
  setVisibility('visible');
});

describe('useCloudPageActive', () => {
  it.each([
    ['/sarnevolt/', 'true'],
    ['/sarnevolt', 'true'],
    ['/sarnevolt/runner', 'false'],
    ['/autotrading', 'false'],
  ])('on %s while visible: %s', (path, shown) => {
    const { container } = render(
      <MemoryRouter initialEntries={[path]}>
        <Probe />
      </MemoryRouter>,
    );
    expect(container.textContent).toBe(shown);
  });

  it('turns false while the window is hidden and true again when shown', () => {
    const { container } = render(
      <MemoryRouter initialEntries={['/sarnevolt']}>
        <Probe />
      </MemoryRouter>,
    );
    act(() => setVisibility('hidden'));
    expect(container.textContent).toBe('false');
    act(() => setVisibility('visible'));
    expect(container.textContent).toBe('true');
  });
});
