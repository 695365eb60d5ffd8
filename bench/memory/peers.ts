// The memory bench's peers: the program's own pages (the web build it packs, web/dist) in a browser, with the
// desktop shell's stand-in of the browser tests in place of the native side, beside the same stand-ins of the
// engine and the remote service.
// - Chromium, driven by Playwright with the stand-in installed as the browser tests install it;
// - WebKitGTK's MiniBrowser, driven through WebKitWebDriver as the program is. WebDriver cannot add a script
//   before the page's own, so the stand-in's bridge is served with the page: its index.html loads the bridge
//   first, which sends the commands to the stand-in in this process over a local HTTP server.
import { spawn, type ChildProcess } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { chromium, type Browser as ChromiumBrowser, type Page } from '@playwright/test';
import { remote } from 'webdriverio';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch.ts';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch.ts';
import { storedPaperAccount } from '../../tests/support/tradingAccount.ts';
import { installShellHost, type FakeShellHost } from '../../tests/e2e/shellHost.ts';
import { serveStatic, type StaticSite } from '../../tests/e2e/staticServer.ts';
import { startDisplay, startSessionBus, type Service } from '../../tests/e2e-app/support/services.ts';
import { freePort } from '../../substitutes/launch.ts';
import { makeTempFolder } from '../../tests/support/tempFolder.ts';
import { repoRoot } from '../../tests/e2e-app/support/program.ts';
import { childrenOf, commandLine } from './pss.ts';
import { webKitRole } from './program.ts';
import { playwrightScenes, waitUntil, webDriverScenes, type SceneDriver } from './driver.ts';
import type { SceneDesktop } from './scenes.ts';

const webBuild = path.join(repoRoot, 'web', 'dist');
const miniBrowser = process.env.ORV_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
/** The page's size in every browser of the bench. */
export const VIEWPORT = { width: 1280, height: 800 };
const TERMINAL_SESSION = 101;

/** What the peers share over the whole run: the remote-service stand-in, an X display and a session bus. */
export class PeerServices {
  private constructor(
    readonly remote: RemoteSubstitute,
    private readonly display: Service & { display: string },
    private readonly bus: Service & { address: string },
  ) {}

  static async start(): Promise<PeerServices> {
    const remoteService = await startRemoteSubstitute({ env: { ORV_REMOTE_CORS_ANY: '1' }, timeoutMs: 120_000 });
    return new PeerServices(remoteService, await startDisplay(), await startSessionBus());
  }

  get displayName(): string {
    return this.display.display;
  }
  get busAddress(): string {
    return this.bus.address;
  }

  async stop(): Promise<void> {
    await this.remote.stop();
    await this.bus.stop();
    await this.display.stop();
  }
}

/** One start of a peer in one scene; `roots` are the browser's own processes, whose trees are measured. */
export interface PeerScene {
  driver: SceneDriver;
  desktop: SceneDesktop;
  showPrompt: () => Promise<void>;
  roots(): number[];
  role(process: { pid: number; name: string }): string;
  /** A picture of the page, for a look after a failed scene. */
  screenshot(file: string): Promise<void>;
  stop(): Promise<void>;
}

/**
 * The shell stand-in as the browser tests set it up for a signed-out start: a paper account stored, the engine
 * stand-in's port, open dialogs answered in turn and a terminal session that prints what `showPrompt` sends.
 */
function prepareHost(host: FakeShellHost, engine: EngineSubstitute): { desktop: SceneDesktop; spawned: () => boolean } {
  // A paper account stored as a start after connecting it finds it: the record, and its keys in the store.
  host.handle('get_backend_port', () => engine.port);
  const account = { id: 'bench-paper', name: 'Bench Paper', apiKey: 'PKBENCHPAPER01', secret: 'bench-paper-secret-01' };
  host.configFolder.set('app_config.json', JSON.stringify({ trading_accounts: [storedPaperAccount(account)] }));
  host.secrets.set(`trading_account:${account.id}:api_key`, account.apiKey);
  host.secrets.set(`trading_account:${account.id}:secret`, account.secret);
  const openAnswers: string[][] = [];
  host.handle('plugin:dialog|open', (args) => {
    const paths = openAnswers.shift() ?? null;
    if (paths === null) return null;
    const options = (args.options ?? args) as { multiple?: boolean };
    return options.multiple === true || paths.length > 1 ? paths : (paths[0] ?? null);
  });
  host.handle('ide_terminal_list_shells', () => [{ id: 'linux-bash', label: 'Bash' }]);
  host.handle('ide_terminal_spawn', () => TERMINAL_SESSION);
  for (const key of ['ide_terminal_write', 'ide_terminal_resize', 'ide_terminal_kill']) host.handle(key, () => null);
  const desktop: SceneDesktop = {
    makeFolder(name) {
      const folder = `/home/user/${name}`;
      mkdirSync(host.realPath(folder), { recursive: true });
      return folder;
    },
    writeFile(folder, name, text) {
      host.files.set(`${folder}/${name}`, text);
      return `${folder}/${name}`;
    },
    answerOpen: (paths) => void openAnswers.push(paths),
  };
  return { desktop, spawned: () => host.callsOf('ide_terminal_spawn').length > 0 };
}

/** Plays the shell's first output in the page's terminal once the page has started a session. */
function promptPlayer(driver: SceneDriver, spawned: () => boolean): () => Promise<void> {
  return async () => {
    await waitUntil(async () => spawned(), 'the page started no terminal session');
    await driver.evaluate(
      ({ id, text }) =>
        (window as unknown as { __orvHostDeliver(event: string, payload: unknown): void }).__orvHostDeliver(
          'ide-terminal-output',
          { id, dataB64: btoa(text) },
        ),
      { id: TERMINAL_SESSION, text: 'user@bench:~$ ' },
    );
  };
}

/** Tells the page the remote-service stand-in's address, as the program does in a WebDriver session. */
const remoteAddressScript = (url: string) => `window.__ORVANTELIX_REMOTE_SERVER_URL__ = ${JSON.stringify(url)};`;

/** The program's pages in Chromium with the shell stand-in, as the browser tests run them. */
export async function startChromium(services: PeerServices, engineEnv: Record<string, string>): Promise<PeerScene> {
  const site = await serveStatic(webBuild);
  const engine = await startEngineSubstitute({ origins: [site.url], env: engineEnv, timeoutMs: 120_000 });
  let browser: ChromiumBrowser | undefined;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--no-first-run',
        '--disable-sync',
      ],
    });
    const root = chromiumRoot();
    const page: Page = await browser.newPage({ viewport: VIEWPORT });
    const host = await installShellHost(page);
    page.on('pageerror', (error) => console.log(`Chromium: the page failed: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') console.log(`Chromium: the page's console: ${message.text()}`);
    });
    await page.addInitScript(remoteAddressScript(services.remote.url));
    const { desktop, spawned } = prepareHost(host, engine);
    await page.goto(site.url);
    const driver = playwrightScenes(page);
    const opened = browser;
    return {
      driver,
      desktop,
      showPrompt: promptPlayer(driver, spawned),
      roots: () => [root],
      role: chromiumRole,
      screenshot: async (file) => void (await page.screenshot({ path: file })),
      async stop() {
        await opened.close();
        host.dispose();
        await engine.stop();
        await site.close();
      },
    };
  } catch (error) {
    await browser?.close();
    await engine.stop();
    await site.close();
    throw error;
  }
}

/** The browser process Playwright started: the youngest Chromium this process started. */
function chromiumRoot(): number {
  const root = childrenOf(process.pid, /^chrom/i).at(-1);
  if (root === undefined) throw new Error('no Chromium process was found');
  return root;
}

/** What a process of Chromium's tree is, from its --type switch. */
export function chromiumRole(process: { pid: number; name: string }): string {
  const args = commandLine(process.pid);
  const value = (name: string) => args.find((arg) => arg.startsWith(`--${name}=`))?.slice(name.length + 3);
  const type = value('type');
  if (type === undefined) return process.name.startsWith('chrom') ? 'browser process' : `other (${process.name})`;
  if (type === 'renderer') return 'web process';
  if (type === 'gpu-process') return 'GPU process';
  if (type === 'utility')
    return value('utility-sub-type') === 'network.mojom.NetworkService'
      ? 'network process'
      : `utility (${value('utility-sub-type') ?? '?'})`;
  return type;
}

/**
 * The shell stand-in reached over HTTP: the same commands and answers as in Chromium, with the bridge the
 * page loads before its own scripts. Returns the host and the bridge's script.
 */
async function serveShellHost(): Promise<{ host: FakeShellHost; script: string; close(): Promise<void> }> {
  let invoke: ((key: string, args: Record<string, unknown>) => Promise<unknown>) | undefined;
  let bridge = '';
  // The stand-in is written for a Playwright page: it is given what it uses of one.
  const pageLike = {
    exposeFunction: async (_name: string, fn: typeof invoke) => void (invoke = fn),
    addInitScript: async (fn: () => void) => void (bridge = `(${fn.toString()})();`),
    on: () => undefined,
    evaluate: async () => {
      throw new Error('events reach this page through the scene driver');
    },
  };
  const host = await installShellHost(pageLike as unknown as Page);
  const server = createServer((request, response) => {
    void readBody(request).then(async (body) => {
      const { key, args } = JSON.parse(body) as { key: string; args: Record<string, unknown> };
      const answer = await invoke!(key, args ?? {});
      response.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      response.end(JSON.stringify(answer ?? {}));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/invoke`;
  // A text/plain body keeps the request simple: no preflight.
  const transport = `window.__orvHostInvoke = (key, args) => fetch(${JSON.stringify(url)}, { method: 'POST', body: JSON.stringify({ key, args }) }).then((answer) => answer.json());`;
  return {
    host,
    script: `${transport}\n${bridge}\n`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    request.setEncoding('utf8');
    request.on('data', (chunk: string) => (text += chunk));
    request.on('end', () => resolve(text));
    request.on('error', reject);
  });
}

/** The program's pages in WebKitGTK's MiniBrowser with the shell stand-in served beside them. */
export async function startMiniBrowser(services: PeerServices, engineEnv: Record<string, string>): Promise<PeerScene> {
  const served = await serveShellHost();
  const copy = makeTempFolder('orv-bench-pages-');
  let site: StaticSite | undefined;
  let engine: EngineSubstitute | undefined;
  let driverProcess: ChildProcess | undefined;
  try {
    // A copy of the build whose main page loads the stand-in's bridge first (the server types files by name).
    const pages = path.join(copy.path, 'dist');
    cpSync(webBuild, pages, { recursive: true });
    const index = readFileSync(path.join(pages, 'index.html'), 'utf8');
    writeFileSync(
      path.join(pages, 'index.html'),
      index.replace('<head>', '<head><script src="/shell-stand-in.js"></script>'),
    );
    site = await serveStatic(pages);
    writeFileSync(path.join(pages, 'shell-stand-in.js'), remoteAddressScript(services.remote.url) + '\n' + served.script);
    engine = await startEngineSubstitute({ origins: [site.url], env: engineEnv, timeoutMs: 120_000 });
    const { desktop, spawned } = prepareHost(served.host, engine);
    const port = await freePort();
    driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
      env: browserEnvironment(services),
      stdio: 'ignore',
    });
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'silent',
      connectionRetryCount: 20,
      connectionRetryTimeout: 90_000,
      capabilities: {
        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
        'wdio:enforceWebDriverClassic': true,
      } as WebdriverIO.Capabilities,
    });
    await browser.setWindowSize(VIEWPORT.width, VIEWPORT.height);
    await browser.url(`${site.url}/`);
    // MiniBrowser's window holds a toolbar above the page: the window grows by it, so that the page has the
    // size it has in the other browsers.
    const page = (await browser.execute(() => ({ width: window.innerWidth, height: window.innerHeight }))) as {
      width: number;
      height: number;
    };
    await browser.setWindowSize(2 * VIEWPORT.width - page.width, 2 * VIEWPORT.height - page.height);
    // A page the view does not show (a download, a refused load) leaves it on about:blank: say so at once.
    const at = await browser.getUrl();
    if (!at.startsWith(site.url)) throw new Error(`MiniBrowser stayed at ${at} instead of loading ${site.url}/`);
    const driver = webDriverScenes(browser);
    const ownedSite = site;
    const ownedEngine = engine;
    const ownedDriver = driverProcess;
    const root = () => childrenOf(ownedDriver.pid!, /^MiniBrowser/);
    return {
      driver,
      desktop,
      showPrompt: promptPlayer(driver, spawned),
      roots: root,
      role: (process) => webKitRole(process, root(), 'browser (MiniBrowser)'),
      screenshot: async (file) => void (await browser.saveScreenshot(file)),
      async stop() {
        await browser.deleteSession().catch(() => undefined);
        ownedDriver.kill('SIGTERM');
        served.host.dispose();
        await served.close();
        await ownedEngine.stop();
        await ownedSite.close();
        copy.remove();
      },
    };
  } catch (error) {
    driverProcess?.kill('SIGTERM');
    await engine?.stop();
    await site?.close();
    await served.close();
    served.host.dispose();
    copy.remove();
    throw error;
  }
}

/** The environment of the WebDriver server and MiniBrowser: the peers' own display and bus, as the program's. */
function browserEnvironment(services: PeerServices): Record<string, string> {
  const env: Record<string, string> = { ...(process.env as Record<string, string>) };
  delete env.WAYLAND_DISPLAY;
  delete env.SESSION_MANAGER;
  return Object.assign(env, {
    DISPLAY: services.displayName,
    DBUS_SESSION_BUS_ADDRESS: services.busAddress,
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
  });
}
