// The built program, installed into a folder of its own with the engine stand-in beside it, started by
// WebKitWebDriver with the automation flag and driven through a WebDriver session.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import path from 'node:path';
import { remote } from 'webdriverio';
import { eventually, isRunning, parentOf, runningProcesses } from './processes.ts';
import { freePort, stopChild } from '../../../substitutes/launch.ts';
import { engineControl, engineKeepAliveEnv, type EngineControl } from '../../../substitutes/py-core/launch.ts';
import { makeTempFolder, type TempFolder } from '../../support/tempFolder.ts';
import { scaledTime } from '../../support/timeScale.ts';

export const repoRoot = path.resolve(__dirname, '..', '..', '..');
export const appIdentifier = 'com.tavrendo.vaskel-dor';

export type Browser = WebdriverIO.Browser;

/** The folders one user of the program has: home, XDG folders, temporary and runtime folder. */
export class UserFolders {
  readonly home: string;
  readonly config: string;
  readonly data: string;
  readonly cache: string;
  readonly temp: string;
  readonly runtime: string;

  constructor(readonly root: string) {
    this.home = path.join(root, 'home');
    this.config = path.join(root, 'config');
    this.data = path.join(root, 'data');
    this.cache = path.join(root, 'cache');
    this.temp = path.join(root, 'tmp');
    this.runtime = path.join(root, 'run');
    for (const dir of [this.home, this.config, this.data, this.cache, this.temp]) mkdirSync(dir, { recursive: true });
    mkdirSync(this.runtime, { recursive: true, mode: 0o700 });
  }

  env(): Record<string, string> {
    return {
      HOME: this.home,
      XDG_CONFIG_HOME: this.config,
      XDG_DATA_HOME: this.data,
      XDG_CACHE_HOME: this.cache,
      XDG_RUNTIME_DIR: this.runtime,
      TMPDIR: this.temp,
    };
  }

  get appConfigDir(): string {
    return path.join(this.config, appIdentifier);
  }
  get startupLog(): string {
    return path.join(this.temp, 'Orvantelix-startup.log');
  }
  get engineLog(): string {
    return path.join(this.temp, 'Orvantelix-python.log');
  }
  startupLines(): string[] {
    return readText(this.startupLog).split('\n').filter(Boolean);
  }
}

export function readText(file: string): string {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}

/** The first argument of a process tree guard. */
const treeGuardArgument = '--tree-guard';

/** The in-memory file the program runs its built-in tree guard from, as procfs names it. */
const builtInTreeGuardFile = '/memfd:orvantelix-tree-guard';

/** A copy of the built program with the engine stand-in beside it, where the program looks for a loose engine. */
export class Installation {
  readonly executable: string;
  readonly engineDir: string;

  constructor(readonly dir: string) {
    const built = process.env.ORVANTELIX_E2E_PROGRAM ?? path.join(repoRoot, 'build', 'orvantelix');
    if (!existsSync(built)) throw new Error(`no built program at ${built}: run "make build" first`);
    mkdirSync(dir, { recursive: true });
    this.executable = path.join(dir, 'orvantelix');
    copyFileSync(built, this.executable);
    execFileSync(path.join(repoRoot, 'scripts', 'sync-release-py-core'), [dir], { stdio: 'ignore' });
    this.engineDir = path.join(dir, 'py-core');
  }

  /** The engine and whatever it started: every process working in the engine's folder. */
  engineProcesses(): number[] {
    return runningProcesses()
      .filter((p) => p.cwd !== null && (p.cwd === this.engineDir || p.cwd.startsWith(this.engineDir + path.sep)))
      .map((p) => p.pid);
  }

  /** The program's own process, while it runs (not the tree guards it started from its executable). */
  programProcesses(): number[] {
    return runningProcesses()
      .filter((p) => p.exe === this.executable && p.cmdline[1] !== treeGuardArgument)
      .map((p) => p.pid);
  }

  /**
   * The process tree guards the program runs its engine and terminal shells under: its children started with
   * the guard's argument from an in-memory file whose bytes are found inside the installed executable (the
   * guard built into the program, not a file installed beside it).
   */
  treeGuards(): number[] {
    const programs = new Set(this.programProcesses());
    const own = readFileSync(this.executable);
    return runningProcesses()
      .filter((p) => p.cmdline[1] === treeGuardArgument && programs.has(parentOf(p.pid)))
      .filter((p) => p.exe !== null && p.exe.startsWith(builtInTreeGuardFile))
      .filter((p) => {
        try {
          const image = readFileSync(`/proc/${p.pid}/exe`);
          return image.length > 0 && own.indexOf(image) >= 0;
        } catch {
          return false; // gone meanwhile
        }
      })
      .map((p) => p.pid);
  }
}

/** A scratch folder for one run, outside the repository (short paths: the runtime folder holds sockets). */
export function scratchFolder(): TempFolder {
  return makeTempFolder('orv-e2e-');
}

export interface StartOptions {
  installation: Installation;
  folders: UserFolders;
  display: string;
  sessionBus: string;
  /** Base address of the remote service for the pages (the host hands it over only in automation mode). */
  remoteUrl?: string;
  env?: Record<string, string>;
}

/**
 * The environment of one start: the caller's, without the settings that would point the program elsewhere,
 * with the user's folders, the display and the session bus.
 */
export function programEnvironment(options: StartOptions): Record<string, string> {
  const env: Record<string, string> = { ...(process.env as Record<string, string>) };
  for (const name of [
    'WAYLAND_DISPLAY',
    'ORVANTELIX_DEV_URL',
    'ORVANTELIX_REMOTE_SERVER_URL',
    'ORVANTELIX_AI_PROVIDER_URL',
    'SESSION_MANAGER',
  ])
    delete env[name];
  return Object.assign(env, options.folders.env(), {
    DISPLAY: options.display,
    DBUS_SESSION_BUS_ADDRESS: options.sessionBus,
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
    ...engineKeepAliveEnv,
    ...(options.remoteUrl ? { ORVANTELIX_REMOTE_SERVER_URL: options.remoteUrl } : {}),
    ...options.env,
  });
}

/** One start of the program: the WebDriver server that started it, its session and what the program printed. */
export class RunningProgram {
  private output = '';

  private constructor(
    readonly browser: Browser,
    private readonly driver: ChildProcess,
    readonly installation: Installation,
  ) {
    driver.stdout!.setEncoding('utf8').on('data', (chunk: string) => (this.output += chunk));
    driver.stderr!.setEncoding('utf8').on('data', (chunk: string) => (this.output += chunk));
  }

  static async start(options: StartOptions): Promise<RunningProgram> {
    const port = await freePort();
    const env = programEnvironment(options);
    // The program's output goes to the server's standard streams: both are kept.
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
      cwd: options.folders.root,
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const early: string[] = [];
    driver.stderr!.on('data', (chunk: Buffer) => early.push(chunk.toString()));
    const listening = await eventually(() => accepts(port), 15_000, 50);
    if (!listening) {
      await stopChild(driver);
      throw new Error(`WebKitWebDriver did not listen on ${port}: ${early.join('')}`);
    }
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'silent',
      connectionRetryCount: 0,
      connectionRetryTimeout: scaledTime(90_000),
      // The limit of a wait that gives none of its own.
      waitforTimeout: scaledTime(5_000),
      capabilities: {
        'webkitgtk:browserOptions': { binary: options.installation.executable, args: ['--automation'] },
        'wdio:enforceWebDriverClassic': true,
      } as WebdriverIO.Capabilities,
    }).catch(async (error: unknown) => {
      await stopChild(driver);
      throw error;
    });
    return new RunningProgram(browser, driver, options.installation);
  }

  /** Everything the program (and the WebDriver server) printed so far. */
  printed(): string {
    return this.output;
  }

  /** The port from "Backend will use port: N". */
  async printedBackendPort(): Promise<number> {
    let port = 0;
    await eventually(() => {
      const match = /^Backend will use port: (\d+)$/m.exec(this.output);
      port = match ? Number(match[1]) : 0;
      return port > 0;
    }, 10_000);
    return port;
  }

  /** The control routes of the engine stand-in this start of the program runs. */
  async engine(): Promise<EngineControl> {
    return engineControl(`http://127.0.0.1:${await this.printedBackendPort()}`);
  }

  /** Ends the session and the server; a program that is still there is killed, so nothing outlives a test. */
  async stop(): Promise<void> {
    await this.browser.deleteSession().catch(() => undefined);
    await stopChild(this.driver);
    for (const pid of this.installation.programProcesses()) killQuietly(pid);
    await eventually(() => this.installation.programProcesses().length === 0, 5_000);
  }
}

function accepts(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

export function killQuietly(pid: number): void {
  try {
    if (isRunning(pid)) process.kill(pid, 'SIGKILL');
  } catch {
    // already gone
  }
}
