// What a road starts around the program and stops after it: a scratch folder, an X display and a session bus
// of its own, the remote-service stand-in, the user's folders, an installed copy of the program, and the file
// dialogs answered from a script.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Installation, RunningProgram, UserFolders, killQuietly, readText, scratchFolder } from './program.ts';
import { eventually } from './processes.ts';
import { startDisplay, startSessionBus, type Service } from './services.ts';
import type { TempFolder } from '../../support/tempFolder.ts';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../../substitutes/remote/launch.ts';
import { scaledTime } from '../../support/timeScale.ts';

// As a local run starts it: the broker's sign-in is the stand-in's own approval page.
const remoteEnv = { ORV_REMOTE_OAUTH_OWN_APPROVAL: '1' };

/** One answer of the dialog script (see the program's scripted dialog host), e.g. `{ dialog: 'open', paths }`. */
export type DialogAnswer = { dialog: 'open' | 'save' | 'confirm' | 'ask' } & Record<string, unknown>;

export class RoadSetup {
  private scratchFolder: TempFolder | undefined;
  private displayService: (Service & { display: string }) | undefined;
  private busService: (Service & { address: string }) | undefined;
  private remoteService: RemoteSubstitute | undefined;
  private installed: Installation | undefined;
  private userFolders: UserFolders | undefined;
  private answers: DialogAnswer[] = [];
  private printedOutput = '';
  program: RunningProgram | undefined;

  /** Starts the services; what started before a failure is still stopped by `stop`. */
  async start(): Promise<void> {
    this.scratchFolder = scratchFolder();
    this.displayService = await startDisplay();
    this.busService = await startSessionBus();
    this.remoteService = await startRemoteSubstitute({
      stateFile: this.remoteStateFile,
      env: remoteEnv,
      timeoutMs: scaledTime(15_000),
    });
    this.userFolders = new UserFolders(path.join(this.scratch, 'user'));
    this.installed = new Installation(path.join(this.scratch, 'app'));
    this.writeDialogScript();
  }

  /** A folder of this run for the test's own files; it goes with the run. */
  get scratch(): string {
    return required(this.scratchFolder, 'scratch folder').path;
  }
  get folders(): UserFolders {
    return required(this.userFolders, 'user folders');
  }
  get installation(): Installation {
    return required(this.installed, 'installation');
  }
  get remote(): RemoteSubstitute {
    return required(this.remoteService, 'remote stand-in');
  }
  /** Where the remote-service stand-in keeps its users and sessions, so that they outlive its restarts. */
  get remoteStateFile(): string {
    return path.join(this.scratch, 'remote-state.json');
  }
  get dialogScript(): string {
    return path.join(this.scratch, 'dialogs.json');
  }
  /** The X display and session bus the program runs on, for other programs a test starts beside it. */
  get display(): string {
    return required(this.displayService, 'display').display;
  }
  get sessionBus(): string {
    return required(this.busService, 'session bus').address;
  }

  /** Starts the program with dialogs answered from the script; each start begins with no answers. */
  async startProgram(env: Record<string, string> = {}): Promise<RunningProgram> {
    this.answers = [];
    this.writeDialogScript();
    this.program = await RunningProgram.start({
      installation: this.installation,
      folders: this.folders,
      display: this.display,
      sessionBus: this.sessionBus,
      remoteUrl: this.remote.url,
      env: { ORVANTELIX_TEST_DIALOG_SCRIPT: this.dialogScript, ...env },
    });
    return this.program;
  }

  /**
   * Adds answers for the next dialogs. The program takes answers in order over its whole run and rereads the
   * script at each dialog, so answers are appended, never rewritten from the start.
   */
  answerDialogs(...answers: DialogAnswer[]): void {
    this.answers.push(...answers);
    this.writeDialogScript();
  }

  /**
   * Closes the program as the user does, from the window's close button, so that the web view writes its
   * storage out; true once no process of the program is left.
   */
  async closeProgram(): Promise<boolean> {
    const closing = this.program;
    if (closing === undefined) return true;
    // The answer may not come: the window goes away with the program.
    await (await closing.browser.$('aria/Close')).click().catch(() => undefined);
    const ended = await eventually(() => this.installation.programProcesses().length === 0, 15_000);
    await this.stopProgram();
    return ended;
  }

  async stopProgram(): Promise<void> {
    if (this.program === undefined) return;
    this.printedOutput += this.program.printed();
    await this.program.stop();
    this.program = undefined;
  }

  /** Runs `action` while the remote-service stand-in is down, then starts it again on the same port. */
  async withRemoteStopped<T>(action: () => Promise<T>): Promise<T> {
    const { port } = this.remote;
    await this.remote.stop();
    try {
      return await action();
    } finally {
      this.remoteService = await startRemoteSubstitute({
        port,
        stateFile: this.remoteStateFile,
        env: remoteEnv,
        timeoutMs: scaledTime(15_000),
      });
    }
  }

  /** Copies the program's start-up and engine logs and what it printed into `folder`, for a look after a failed run. */
  keepLogs(folder: string): void {
    if (this.userFolders === undefined) return;
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'Orvantelix-startup.log'), readText(this.userFolders.startupLog));
    writeFileSync(path.join(folder, 'Orvantelix-python.log'), readText(this.userFolders.engineLog));
    writeFileSync(path.join(folder, 'program-output.txt'), this.printedOutput + (this.program?.printed() ?? ''));
  }

  /** Stops the program and whatever it left in the engine's folder, then the services, then removes the folder. */
  async stop(): Promise<void> {
    await this.stopProgram();
    for (const pid of this.installed?.engineProcesses() ?? []) killQuietly(pid);
    await this.remoteService?.stop();
    await this.busService?.stop();
    await this.displayService?.stop();
    this.scratchFolder?.remove();
  }

  private writeDialogScript(): void {
    writeFileSync(this.dialogScript, JSON.stringify({ answers: this.answers }));
  }
}

function required<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`the road's ${what} is not set up`);
  return value;
}
