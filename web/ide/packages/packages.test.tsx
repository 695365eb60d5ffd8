import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OrvantelixOutputPanelProvider, useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { AddIdePackageModal } from './AddIdePackageModal';
import {
  fetchCompletionIndex,
  installIdePackage,
  normalizeIdePackages,
  packageNameError,
  removeIdePackage,
  type IdePackagesClient,
} from './idePackagesClient';
import { IdePackagesMenu, packagesMenuPosition } from './IdePackagesMenu';
import {
  IDE_PACKAGES_STORAGE_KEY,
  OrvantelixIdePackagesProvider,
  useOrvantelixIdePackages,
  type IdePackagesContextValue,
} from './OrvantelixIdePackagesProvider';
import { RemoveIdePackageModal } from './RemoveIdePackageModal';

const toastSpy = vi.hoisted(() => vi.fn());
vi.mock('react-hot-toast', async (importOriginal) => {
  const actual = await importOriginal<typeof import('react-hot-toast')>();
  const toast = Object.assign(
    (...args: unknown[]) => (actual.default as (...a: unknown[]) => string)(...args),
    actual.default,
    {
      error: (message: string) => {
        toastSpy(message);
        return 'toast';
      },
    },
  );
  return { ...actual, default: toast };
});

interface Call {
  operation: string;
  path: string;
  body: unknown;
}

type Reply = { status?: number; data: unknown } | Error;

/** An engine client that answers by route from scripted replies (the last reply of a route repeats). */
function fakeClient(routes: Record<string, Reply | Reply[] | ((path: string) => Reply)>) {
  const calls: Call[] = [];
  const served = new Map<string, number>();
  const client: IdePackagesClient = {
    backendBaseUrl: async () => 'http://127.0.0.1:1',
    backendFetch: async (operation, address, init) => {
      const path = address.slice('http://127.0.0.1:1'.length);
      const route = path.split('?')[0] ?? '';
      calls.push({ operation, path, body: typeof init?.body === 'string' ? JSON.parse(init.body) : null });
      const script = routes[route];
      let reply: Reply;
      if (typeof script === 'function') reply = script(path);
      else if (Array.isArray(script)) {
        const n = served.get(route) ?? 0;
        served.set(route, n + 1);
        reply = script[Math.min(n, script.length - 1)] as Reply;
      } else reply = script ?? { status: 404, data: { detail: 'Not Found' } };
      if (reply instanceof Error) throw reply;
      const status = reply.status ?? 200;
      const data = reply.data as Record<string, unknown> | null;
      const failed = status >= 400 || (data !== null && typeof data === 'object' && data.ok === false);
      const message =
        typeof data?.error === 'string' ? data.error : typeof data?.detail === 'string' ? data.detail : `HTTP ${status}`;
      return {
        res: new Response(null, { status }),
        data,
        text: JSON.stringify(data),
        failure: failed ? { failed: true, message, body: data } : null,
      };
    },
  };
  return { client, calls };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  toastSpy.mockReset();
});

describe('the package list', () => {
  it('normalises texts and objects: trimmed, lower case, one per name, sorted', () => {
    const answer = ['Pandas ', { name: 'numpy', version: ' 1.26.4 ' }, { name: 'pandas' }, 5, { name: '' }];
    expect(normalizeIdePackages(answer)).toEqual([
      { name: 'numpy', version: '1.26.4' },
      { name: 'pandas', version: '' },
    ]);
  });
});

describe('package names', () => {
  it.each(['--index-url=x', 'https://x', 'a b', '/tmp/pkg', '-e', '..\\x', 'numpy;rm'])('refuses %s', (name) => {
    expect(packageNameError(name)).toBe(`Not a package name: ${name}`);
  });

  it.each(['numpy>=1.26', 'numpy', 'scikit-learn==1.5.0', 'pandas[excel]>=2,<3', 'zope.interface'])('accepts %s', (name) => {
    expect(packageNameError(name)).toBeNull();
  });

  it('sends nothing for a refused name, and the name and its operation for a good one', async () => {
    const { client, calls } = fakeClient({ '/ide/packages/install': { data: { ok: true } } });
    expect(await installIdePackage('--index-url=x', client)).toEqual({
      ok: false,
      error: 'Not a package name: --index-url=x',
    });
    expect(calls).toEqual([]);
    expect(await installIdePackage('numpy>=1.26', client)).toEqual({ ok: true });
    expect(calls).toEqual([
      { operation: 'py-core.ide.installPackage', path: '/ide/packages/install', body: { package: 'numpy>=1.26' } },
    ]);
  });

  it.each([
    [{ status: 500, data: { error: 'pip exploded' } }, 'pip exploded'],
    [{ data: { ok: false, error: 'No matching distribution' } }, 'No matching distribution'],
    [new Error(''), 'Could not reach the package service'],
    [new Error('engine gone'), 'engine gone'],
  ] as const)('reports a failed removal as its message (%#)', async (reply, error) => {
    const { client } = fakeClient({ '/ide/packages/remove': reply });
    expect(await removeIdePackage('numpy', client)).toEqual({ ok: false, error });
  });
});

describe('the completion index', () => {
  const names = (count: number, from = 0) => Array.from({ length: count }, (_, i) => `n${from + i}`);

  it.each([
    ['pages until the total', [1500, 1500], ['offset=2000', 'offset=3500'], 5000],
    ['stops on an empty page', [1000, 0], ['offset=2000', 'offset=3000'], 3000],
    ['stops on a failing page', [1000, 'fail'], ['offset=2000', 'offset=3000'], 3000],
    ['stops on a page of no list', [1000, 'no list'], ['offset=2000', 'offset=3000'], 3000],
  ] as const)('%s', async (_, pages, offsets, held) => {
    let page = 0;
    const { client, calls } = fakeClient({
      '/ide/completion-index': {
        data: {
          modules: { numpy: names(2000), math: ['sqrt'] },
          paths: { math: ['pi'] },
          continuation: [{ key: 'numpy', total: 5000 }, { key: 'math', total: 1 }, 'junk', { key: 'x' }],
        },
      },
      '/ide/completion-index/part': (path) => {
        const size = pages[page++];
        const offset = Number(new URLSearchParams(path.split('?')[1]).get('offset'));
        if (size === 'fail') return { status: 500, data: { error: 'boom' } };
        if (size === 'no list') return { data: { names: 'n' } };
        return { data: { names: names(size ?? 0, offset) } };
      },
    });
    const index = await fetchCompletionIndex(client);
    expect(calls.slice(1).map((call) => call.path)).toEqual(offsets.map((o) => `/ide/completion-index/part?key=numpy&${o}`));
    expect(calls.map((call) => call.operation)).toEqual([
      'py-core.ide.completionIndex',
      ...offsets.map(() => 'py-core.ide.completionIndexPart'),
    ]);
    expect(index?.modules.numpy).toHaveLength(held);
    expect(index?.modules.numpy?.slice(1999, 2001)).toEqual(held > 2000 ? ['n1999', 'n2000'] : ['n1999']);
    expect(index?.modules.math).toEqual(['pi']);
  });

  it('encodes the key and gives null for an unusable first answer or a thrown error', async () => {
    const { client, calls } = fakeClient({
      '/ide/completion-index': { data: { modules: {}, continuation: [{ key: 'a b&c', total: 1 }] } },
      '/ide/completion-index/part': { data: { names: ['x'] } },
    });
    expect((await fetchCompletionIndex(client))?.modules).toEqual({ 'a b&c': ['x'] });
    expect(calls[1]?.path).toBe('/ide/completion-index/part?key=a%20b%26c&offset=0');
    for (const reply of [{ data: { modules: [] } }, { data: [] }, { status: 503, data: {} }, new Error('down')]) {
      expect(await fetchCompletionIndex(fakeClient({ '/ide/completion-index': reply }).client)).toBeNull();
    }
  });
});

/** The provider and output panel around `children`, with the context published for the test. */
function renderPackages(client: IdePackagesClient, children?: ReactNode) {
  const seen: { current: IdePackagesContextValue | null; output: string[] } = { current: null, output: [] };
  function Probe() {
    seen.current = useOrvantelixIdePackages();
    seen.output = useOrvantelixOutputPanel().outputItems.map((item) => ('text' in item ? String(item.text) : ''));
    return null;
  }
  render(
    <OrvantelixOutputPanelProvider>
      <OrvantelixIdePackagesProvider client={client}>
        <Probe />
        {children}
      </OrvantelixIdePackagesProvider>
    </OrvantelixOutputPanelProvider>,
  );
  return seen;
}

const engineRoutes = (overrides: Parameters<typeof fakeClient>[0] = {}) =>
  fakeClient({
    '/ide/packages': { data: { packages: [{ name: 'numpy', version: '1.26.4' }, 'pandas'] } },
    '/ide/completion-index': { data: { modules: { numpy: ['array'] } } },
    '/ide/packages/install': { data: { ok: true } },
    '/ide/packages/remove': { data: { ok: true } },
    ...overrides,
  });

describe('OrvantelixIdePackagesProvider', () => {
  beforeEach(() => {
    localStorage.setItem(IDE_PACKAGES_STORAGE_KEY, JSON.stringify([{ name: 'stored', version: '1' }]));
  });

  it('shows the stored list first, then the engine list, and stores it', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { client } = engineRoutes();
    const slow: IdePackagesClient = {
      ...client,
      backendFetch: async (...args) => {
        await gate;
        return client.backendFetch(...args);
      },
    };
    const seen = renderPackages(slow);
    expect(seen.current?.packages).toEqual([{ name: 'stored', version: '1' }]);
    expect(seen.current?.completionModules).toBeNull();
    act(() => release());
    await waitFor(() => expect(seen.current?.packages.map((p) => p.name)).toEqual(['numpy', 'pandas']));
    await waitFor(() => expect(seen.current?.completionModules).toEqual({ numpy: ['array'] }));
    expect(JSON.parse(localStorage.getItem(IDE_PACKAGES_STORAGE_KEY) ?? '')).toEqual([
      { name: 'numpy', version: '1.26.4' },
      { name: 'pandas', version: '' },
    ]);
  });

  it.each(['not json', '{"a":1}'])('reads stored %s as no packages and keeps it when the engine fails', async (text) => {
    localStorage.setItem(IDE_PACKAGES_STORAGE_KEY, text);
    const { client, calls } = fakeClient({});
    const seen = renderPackages(client);
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(seen.current?.packages).toEqual([]);
  });

  it('installs the trimmed lower-case name, then fetches the list and the index, in that order', async () => {
    const { client, calls } = engineRoutes();
    const seen = renderPackages(client);
    await waitFor(() => expect(calls).toHaveLength(2));
    calls.length = 0;
    expect(await act(() => seen.current!.addPackage('  NumPy '))).toEqual({ ok: true });
    expect(calls.map((c) => c.path)).toEqual(['/ide/packages/install', '/ide/packages', '/ide/completion-index']);
    expect(calls[0]?.body).toEqual({ package: 'numpy' });
    expect(await act(() => seen.current!.addPackage('   '))).toEqual({ ok: false, error: 'Enter a package name.' });
    expect(calls).toHaveLength(3);
  });

  it('lists a new name once, without version, when the list cannot be fetched after the install', async () => {
    const { client } = engineRoutes({
      '/ide/packages': [{ data: { packages: ['polars'] } }, { status: 500, data: {} }],
    });
    const seen = renderPackages(client);
    await waitFor(() => expect(seen.current?.packages.map((p) => p.name)).toEqual(['polars']));
    await act(() => seen.current!.addPackage('Arrow'));
    await act(() => seen.current!.addPackage('polars'));
    expect(seen.current?.packages).toEqual([
      { name: 'arrow', version: '' },
      { name: 'polars', version: '' },
    ]);
  });

  it('removes an entry without fetching the list again, and keeps it on a failed removal', async () => {
    const { client, calls } = engineRoutes({
      '/ide/packages/remove': [{ data: { ok: true } }, { data: { ok: false, error: 'in use' } }],
    });
    const seen = renderPackages(client);
    await waitFor(() => expect(seen.current?.packages).toHaveLength(2));
    calls.length = 0;
    expect(await act(() => seen.current!.removePackage('pandas'))).toEqual({ ok: true });
    expect(calls.map((c) => c.path)).toEqual(['/ide/packages/remove', '/ide/completion-index']);
    expect(seen.current?.packages.map((p) => p.name)).toEqual(['numpy']);
    expect(await act(() => seen.current!.removePackage('numpy'))).toEqual({ ok: false, error: 'in use' });
    expect(seen.current?.packages.map((p) => p.name)).toEqual(['numpy']);
  });

  it('is asked for outside its provider with an error', () => {
    function Outside() {
      useOrvantelixIdePackages();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Outside />)).toThrow('useOrvantelixIdePackages must be used within OrvantelixIdePackagesProvider');
    vi.mocked(console.error).mockRestore();
  });
});

describe('the Add package dialog', () => {
  const field = () => screen.getByLabelText('Package name') as HTMLInputElement;
  const submit = (text: string) => {
    fireEvent.change(field(), { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
  };

  it.each([
    ['   ', 'Enter a package name.'],
    ['--index-url=x', 'Not a package name: --index-url=x'],
    ['https://x', 'Not a package name: https://x'],
    [' a b ', 'Not a package name: a b'],
  ])('shows the field error for "%s" and sends nothing', async (typed, error) => {
    const { client, calls } = engineRoutes();
    renderPackages(client, <AddIdePackageModal open onClose={() => undefined} />);
    await waitFor(() => expect(calls).toHaveLength(2));
    submit(typed);
    expect(screen.getByText(error)).toBeTruthy();
    expect(calls).toHaveLength(2);
    fireEvent.change(field(), { target: { value: 'x' } });
    expect(screen.queryByText(error)).toBeNull();
  });

  it('installs an accepted requirement and closes', async () => {
    const { client, calls } = engineRoutes();
    const onClose = vi.fn();
    renderPackages(client, <AddIdePackageModal open onClose={onClose} />);
    submit('numpy>=1.26');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(calls.find((c) => c.path === '/ide/packages/install')?.body).toEqual({ package: 'numpy>=1.26' });
  });

  it('writes a failure to the output, toasts it and stays open with the text', async () => {
    const { client } = engineRoutes({ '/ide/packages/install': { data: { ok: false, error: 'No matching distribution' } } });
    const onClose = vi.fn();
    const seen = renderPackages(client, <AddIdePackageModal open onClose={onClose} />);
    submit('  NumPy ');
    await waitFor(() => expect(seen.output).toContain('Package install failed (NumPy): No matching distribution'));
    expect(toastSpy).toHaveBeenCalledWith('No matching distribution');
    expect(onClose).not.toHaveBeenCalled();
    expect(field().value).toBe('  NumPy ');
    expect(field().disabled).toBe(false);
  });
});

describe('removing a package', () => {
  it('asks with the version, toasts a refusal and stays open, closes after success', async () => {
    const { client } = engineRoutes({
      '/ide/packages/remove': [{ data: { ok: false, error: 'in use' } }, { data: { ok: true } }],
    });
    const onClose = vi.fn();
    renderPackages(
      client,
      <RemoveIdePackageModal open onClose={onClose} packageToRemove={{ name: 'numpy', version: '1.26.4' }} />,
    );
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Remove package')).toBeTruthy();
    expect(
      within(dialog).getByText(
        'Are you sure you want to uninstall numpy (1.26.4) from the IDE environment? This cannot be undone.',
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(toastSpy).toHaveBeenCalledWith('in use'));
    expect(onClose).not.toHaveBeenCalled();
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Remove' })).toHaveProperty('disabled', false));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});

describe('the Packages dropdown', () => {
  it.each([
    [{ left: 900, bottom: 30 }, 1000, { left: 772, top: 34 }],
    [{ left: 100, bottom: 30 }, 1000, { left: 100, top: 34 }],
    [{ left: 150, bottom: 20 }, 200, { left: 8, top: 24 }],
    [null, 1000, { left: 8, top: 4 }],
  ] as const)('places the menu under %o inside a window of %d px', (anchor, width, expected) => {
    expect(packagesMenuPosition(anchor === null ? null : (anchor as DOMRect), width)).toEqual(expected);
  });

  it('shows only "Add Package" without packages, and the rows with their remove buttons with some', async () => {
    localStorage.setItem(IDE_PACKAGES_STORAGE_KEY, JSON.stringify([]));
    const onRemove = vi.fn();
    const onAdd = vi.fn();
    const { client } = engineRoutes({ '/ide/packages': [{ status: 500, data: {} }] });
    const menu = (
      <IdePackagesMenu
        anchorRect={null}
        onClose={() => undefined}
        onRequestAddPackage={onAdd}
        onRequestRemovePackage={onRemove}
      />
    );
    renderPackages(client, menu);
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Add Package']);
    expect(screen.queryByRole('separator')).toBeNull();
    cleanup();
    renderPackages(engineRoutes().client, menu);
    await waitFor(() => expect(screen.getByRole('separator')).toBeTruthy());
    expect(screen.getByTitle('numpy 1.26.4')).toBeTruthy();
    expect(screen.getByTitle('pandas')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove numpy' }));
    expect(onRemove).toHaveBeenCalledWith({ name: 'numpy', version: '1.26.4' });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Add Package' }));
    expect(onAdd).toHaveBeenCalledTimes(1);
  });
});
