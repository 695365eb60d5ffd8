// @vitest-environment jsdom
import '../testing/domTestSetup';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bytesToBase64 } from './bytes';
import {
  askDialog,
  browserShell,
  confirmDialog,
  createBrowserShell,
  diagnoseBackendHttp,
  documentsDir,
  exists,
  joinPath,
  mkdir,
  openDialog,
  openUrl,
  readDir,
  readFile,
  readTextFile,
  remove,
  rename,
  resetBrowserShell,
  revealItemInDir,
  saveDialog,
  shellFetch,
  stat,
  isStaleRevision,
  writeFile,
  writeTextFile,
  writeTextPieces,
  writeTextRevision,
} from './index';
import { installServiceDoubles } from './testing/serviceDoubles';

function enterShell() {
  const shell = createBrowserShell('main');
  window.__ORVANTELIX__ = shell;
  window.__ORVANTELIX_SHELL__ = true;
  return shell;
}

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  resetBrowserShell();
  vi.unstubAllGlobals();
});

describe('typed service calls', () => {
  it('send the keys and arguments of the shell services', async () => {
    const shell = enterShell();
    for (const key of [
      'plugin:fs|write_text_file',
      'plugin:fs|mkdir',
      'plugin:fs|rename',
      'plugin:dialog|save',
      'plugin:dialog|open',
      'plugin:opener|open_url',
      'plugin:opener|reveal_item_in_dir',
      'diagnose_backend_http',
    ]) {
      shell.handle(key, () => null);
    }
    await writeTextFile('app_config.json', '{}', { baseDir: 'AppConfig' });
    await mkdir('', { baseDir: 'AppConfig', recursive: true });
    await rename('/a', 'b', { newPathBaseDir: 'AppConfig' });
    await saveDialog({ defaultPath: 'x.json', filters: [{ name: 'JSON', extensions: ['json'] }] });
    await openDialog({ multiple: false });
    await openUrl('https://example.com');
    await revealItemInDir('/home/u/ws');
    await diagnoseBackendHttp({ port: 8000, path: '/health', method: 'GET' });
    expect(shell.calls).toEqual([
      { key: 'plugin:fs|write_text_file', args: { path: 'app_config.json', contents: '{}', baseDir: 'AppConfig' } },
      { key: 'plugin:fs|mkdir', args: { path: '', baseDir: 'AppConfig', recursive: true } },
      { key: 'plugin:fs|rename', args: { oldPath: '/a', newPath: 'b', newPathBaseDir: 'AppConfig' } },
      { key: 'plugin:dialog|save', args: { defaultPath: 'x.json', filters: [{ name: 'JSON', extensions: ['json'] }] } },
      { key: 'plugin:dialog|open', args: { multiple: false } },
      { key: 'plugin:opener|open_url', args: { url: 'https://example.com' } },
      { key: 'plugin:opener|reveal_item_in_dir', args: { path: '/home/u/ws' } },
      { key: 'diagnose_backend_http', args: { port: 8000, path: '/health', method: 'GET' } },
    ]);
  });

  it('carry bytes as base64 both ways', async () => {
    const shell = enterShell();
    let stored = '';
    shell.handle('plugin:fs|write_file', ({ data }) => {
      stored = String(data);
      return null;
    });
    shell.handle('plugin:fs|read_file', () => stored);
    const bytes = Uint8Array.from({ length: 40000 }, (_, i) => i % 256);
    await writeFile('/tmp/shot.png', bytes);
    expect(stored.slice(0, 8)).toBe('AAECAwQF');
    expect(await readFile('/tmp/shot.png')).toEqual(bytes);
  });
});

/** A shell whose HTTP service answers one request with a head and body parts, recording what it got. */
function httpShell(parts: string[], status = 200) {
  const shell = enterShell();
  let sentBody: string | null = null;
  shell.handle('plugin:http|fetch', (args) => {
    sentBody = (args.body as string | null) ?? null;
    if (String(args.url).startsWith('https://127.0.0.1'))
      throw `url not allowed on the configured scope: ${String(args.url)}`;
    return 7;
  });
  shell.handle('plugin:http|fetch_send', () => ({
    status,
    statusText: 'OK',
    url: 'http://127.0.0.1:8000/final',
    headers: [
      ['content-type', 'text/event-stream'],
      ['x-two', 'a'],
      ['x-two', 'b'],
    ],
    rid: 7,
  }));
  const queue = [...parts];
  shell.handle('plugin:http|fetch_read_body', () => {
    const next = queue.shift();
    return next === undefined ? { data: '', done: true } : { data: btoa(next), done: false };
  });
  shell.handle('plugin:http|fetch_cancel', () => null);
  shell.handle('plugin:http|fetch_cancel_body', () => null);
  return { shell, sentBody: () => sentBody };
}

describe('shellFetch', () => {
  it('answers a Response whose body streams the parts in order', async () => {
    const { shell, sentBody } = httpShell(['data: 1\n\n', 'data: 2\n\n', 'data: 3\n\n']);
    const response = await shellFetch('http://127.0.0.1:8000/stream', {
      method: 'post',
      body: '{"q":"é"}',
      headers: { 'X-Api': 'k' },
    });
    expect(response.status).toBe(200);
    expect(response.url).toBe('http://127.0.0.1:8000/final');
    expect(response.headers.get('x-two')).toBe('a, b');
    const fetchArgs = shell.calls[0]?.args;
    expect(fetchArgs?.method).toBe('POST');
    expect(fetchArgs?.headers).toEqual(
      expect.arrayContaining([
        ['x-api', 'k'],
        ['content-type', 'text/plain;charset=UTF-8'],
      ]),
    );
    expect(sentBody()).toBe(bytesToBase64(new TextEncoder().encode('{"q":"é"}')));

    const reader = response.body!.getReader();
    const seen: string[] = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      seen.push(new TextDecoder().decode(value));
    }
    expect(seen).toEqual(['data: 1\n\n', 'data: 2\n\n', 'data: 3\n\n']);
  });

  it('passes refusals on as the shell wrote them and turns an abort into an AbortError', async () => {
    const { shell } = httpShell([]);
    await expect(shellFetch('https://127.0.0.1/x')).rejects.toBe(
      'url not allowed on the configured scope: https://127.0.0.1/x',
    );

    let release: (v: unknown) => void = () => {};
    shell.handle('plugin:http|fetch_send', () => new Promise((resolve) => (release = resolve)));
    shell.handle('plugin:http|fetch_cancel', () => {
      release(Promise.reject('request cancelled'));
      return null;
    });
    const controller = new AbortController();
    const pending = shellFetch('http://127.0.0.1:8000/slow', { signal: controller.signal });
    await vi.waitFor(() => expect(shell.calls.some((c) => c.key === 'plugin:http|fetch_send')).toBe(true));
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    expect(shell.calls.some((c) => c.key === 'plugin:http|fetch_cancel')).toBe(true);
  });

  it('drops the body of a stream cancelled by the reader', async () => {
    const { shell } = httpShell(['a', 'b']);
    const response = await shellFetch('http://localhost:9/x');
    await response.body!.cancel();
    expect(shell.calls.at(-1)).toEqual({ key: 'plugin:http|fetch_cancel_body', args: { rid: 7 } });
  });
});

describe('the path service', () => {
  it('sends the join and the Documents folder with their keys', async () => {
    const shell = enterShell();
    shell.handle('plugin:path|join', () => '/home/u/a/b');
    shell.handle('plugin:path|resolve_directory', () => '/home/u/Documents');
    expect(await joinPath('/home/u/', 'a', 'b')).toBe('/home/u/a/b');
    expect(await documentsDir()).toBe('/home/u/Documents');
    expect(shell.calls).toEqual([
      { key: 'plugin:path|join', args: { paths: ['/home/u/', 'a', 'b'] } },
      { key: 'plugin:path|resolve_directory', args: { directory: 'Document' } },
    ]);
  });

  it.each([
    [['/home/u/', '/lib/', 'a.py'], '/home/u/lib/a.py'],
    [['/', 'tmp'], '/tmp'],
    [['', '/x', ''], '/x'],
    [[], ''],
  ])('joins %j as the shell does: %j', async (parts, joined) => {
    installServiceDoubles(browserShell(), { documentsDir: '/home/u/Papers' });
    expect(await joinPath(...parts)).toBe(joined);
    expect(await documentsDir()).toBe('/home/u/Papers');
  });
});

describe('service doubles', () => {
  it('keep files in memory with the shell’s rules and texts', async () => {
    const doubles = installServiceDoubles(browserShell(), { configDir: '/cfg/app' });
    await expect(readTextFile('app_config.json', { baseDir: 'AppConfig' })).rejects.toBe(
      'read /cfg/app/app_config.json: No such file or directory',
    );
    await expect(writeTextFile('app_config.json', '{}', { baseDir: 'AppConfig' })).rejects.toBe(
      'write /cfg/app/app_config.json: No such file or directory',
    );
    await mkdir('', { baseDir: 'AppConfig', recursive: true });
    await writeTextFile('app_config.json', '{"a": 1}', { baseDir: 'AppConfig' });
    await writeTextFile('app_config.json', '\n', { baseDir: 'AppConfig', append: true });
    expect(doubles.text('/cfg/app/app_config.json')).toBe('{"a": 1}\n');
    expect(await exists('/cfg/app/app_config.json')).toBe(true);
    expect((await stat('/cfg/app/app_config.json')).size).toBe(9);
    await rename('app_config.json', 'app_config.bak.json', { oldPathBaseDir: 'AppConfig', newPathBaseDir: 'AppConfig' });
    expect(await readDir('/cfg/app')).toEqual([
      {
        name: 'app_config.bak.json',
        isDirectory: false,
        isFile: true,
        isSymlink: false,
        size: 9,
        mtime: expect.any(Number),
      },
    ]);
    await expect(remove('/cfg')).rejects.toBe('remove /cfg: Directory not empty');
    await remove('/cfg', { recursive: true });
    expect(await exists('/cfg/app')).toBe(false);
    await expect(readTextFile('relative.json')).rejects.toContain('a relative path needs a base folder');
  });

  it('write a text in pieces of the revision last written to the path, and refuse any other revision', async () => {
    const doubles = installServiceDoubles(browserShell(), { configDir: '/cfg/app' });
    await mkdir('', { baseDir: 'AppConfig', recursive: true });
    const file = '/cfg/app/w.json';
    const first = await writeTextRevision('w.json', 'ab\u00e9cd', { baseDir: 'AppConfig' });
    expect(browserShell().calls.at(-1)).toEqual({
      key: 'plugin:fs|write_text_pieces',
      args: { path: 'w.json', contents: 'ab\u00e9cd', baseDir: 'AppConfig' },
    });
    // "é" is two bytes: the ranges count UTF-8 bytes.
    const second = await writeTextPieces('w.json', first, [[4, 6], '-', [0, 4]], { baseDir: 'AppConfig' });
    expect(doubles.text(file)).toBe('cd-ab\u00e9');
    expect(second).not.toBe(first);

    const stale = (revision: string) =>
      writeTextPieces('w.json', revision, ['x'], { baseDir: 'AppConfig' }).then(
        () => 'written',
        (error: unknown) => (isStaleRevision(error) ? error : `other: ${String(error)}`),
      );
    expect(await stale(first)).toBe(`write ${file}: stale revision`);
    await writeTextFile(file, 'written by other means');
    expect(await stale(second)).toBe(`write ${file}: stale revision`);
    expect(doubles.text(file)).toBe('written by other means');
    const third = await writeTextRevision(file, 'abc');
    await expect(writeTextPieces(file, third, [[2, 9]])).rejects.toBe(
      "invalid arguments for command plugin:fs|write_text_pieces: key pieces: byte range [2, 9] is outside the revision's 3 bytes",
    );
    expect(isStaleRevision(new Error(`write ${file}: stale revision`))).toBe(true);
    expect(isStaleRevision(`write ${file}: No space left on device`)).toBe(false);
  });

  it('answer dialogs from a queue and open only web, mail and phone addresses', async () => {
    const doubles = installServiceDoubles(browserShell());
    doubles.dialogAnswers.push({ dialog: 'save', value: '/tmp/export.json' }, { dialog: 'confirm', value: true });
    expect(await saveDialog({ defaultPath: 'export.json' })).toBe('/tmp/export.json');
    expect(await confirmDialog('Sure?')).toBe(true);
    expect(await askDialog('Again?')).toBe(false);
    expect(await openDialog()).toBeNull();
    expect(doubles.dialogsShown.map((d) => d.dialog)).toEqual(['save', 'confirm', 'ask', 'open']);

    await openUrl('https://example.com/a');
    await openUrl('mailto:a@example.com');
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'https:example.com']) {
      await expect(openUrl(url)).rejects.toBe(`Not allowed to open url ${url}`);
    }
    expect(doubles.opened).toEqual(['https://example.com/a', 'mailto:a@example.com']);
  });

  it('serve the HTTP service through the page’s fetch within the same scope', async () => {
    installServiceDoubles(browserShell(), { aiApiHost: 'ai.example' });
    const fetchStub = vi.fn(async () => new Response('hello', { status: 201 }));
    vi.stubGlobal('fetch', fetchStub);
    const response = await shellFetch('http://127.0.0.1:8000/x', { method: 'PUT', body: 'b' });
    expect(response.status).toBe(201);
    expect(await response.text()).toBe('hello');
    await expect(shellFetch('https://api.remote.example/api')).rejects.toBe(
      'url not allowed on the configured scope: https://api.remote.example/api',
    );
    expect(fetchStub).toHaveBeenCalledTimes(1);
  });
});
