// The assistant's road through the built program: where the pages send the AI provider's requests. In an
// automation run the host hands the pages the AI-provider stand-in's loopback address, and a streamed reply
// comes through the shell's own HTTP service as it arrives; a non-loopback address, or a start without
// automation, leaves the pages with the build setting.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { eventually } from './support/processes.ts';
import {
  Installation,
  RunningProgram,
  UserFolders,
  killQuietly,
  programEnvironment,
  readText,
  scratchFolder,
} from './support/program.ts';
import { buttonPath, signIn, waitForMainWindow } from './support/road.ts';
import { startDisplay, startSessionBus, type Service } from './support/services.ts';
import type { TempFolder } from '../support/tempFolder.ts';
import { stopChild } from '../../substitutes/launch.ts';
import { standInKey, startAiProviderSubstitute, type AiProviderSubstitute } from '../../substitutes/ai-provider/launch.ts';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch.ts';
import { scaledTime } from '../support/timeScale.ts';

test.describe.configure({ mode: 'serial' });

let scratch: TempFolder | undefined;
let display: (Service & { display: string }) | undefined;
let bus: (Service & { address: string }) | undefined;
let remote: RemoteSubstitute | undefined;
let ai: AiProviderSubstitute | undefined;
let folders: UserFolders;
let installation: Installation;
let program: RunningProgram | undefined;
let printedOutput = '';

function startOptions(providerUrl: string) {
  return {
    installation,
    folders,
    display: display!.display,
    sessionBus: bus!.address,
    remoteUrl: remote!.url,
    env: { ORVANTELIX_AI_PROVIDER_URL: providerUrl },
  };
}

async function start(providerUrl: string): Promise<RunningProgram> {
  program = await RunningProgram.start(startOptions(providerUrl));
  await waitForMainWindow(program.browser);
  return program;
}

async function stopProgram(): Promise<void> {
  if (!program) return;
  printedOutput += program.printed();
  await program.stop();
  program = undefined;
}

/** The start-up log lines of the latest start (the log grows across starts). */
function linesOfLatestRun(): string[] {
  const lines = folders.startupLines();
  return lines.slice(Math.max(0, lines.lastIndexOf('run(): enter')));
}

/** What the host handed the pages as the provider origin; null when nothing (the build setting holds). */
function handedOrigin(browser: WebdriverIO.Browser): Promise<unknown> {
  return browser.execute(
    () => (window as unknown as { __ORVANTELIX_AI_PROVIDER_ORIGIN__?: unknown }).__ORVANTELIX_AI_PROVIDER_ORIGIN__ ?? null,
  );
}

interface PageStream {
  status?: number;
  raw: string;
  done: boolean;
  error?: string;
}

/**
 * Starts one streamed Messages request from the page through the shell's HTTP service, as the provider client
 * does inside the shell; what has arrived so far stays readable on the page.
 */
async function sendThroughShell(browser: WebdriverIO.Browser, origin: string, key: string): Promise<void> {
  await browser.execute(
    (url: string, apiKey: string) => {
      type Invoke = (command: string, args?: unknown) => Promise<unknown>;
      const shell = (window as unknown as { __ORVANTELIX__: { invoke: Invoke } }).__ORVANTELIX__;
      const state: PageStream = { raw: '', done: false };
      (window as unknown as { aiRoad: PageStream }).aiRoad = state;
      const body = JSON.stringify({
        model: 'claude-sonnet-4-6',
        max_tokens: 1024,
        system: [{ type: 'text', text: 'CORE' }],
        messages: [{ role: 'user', content: 'Hello' }],
        stream: true,
      });
      void (async () => {
        const rid = await shell.invoke('plugin:http|fetch', {
          method: 'POST',
          url: `${url}/v1/messages`,
          headers: [
            ['content-type', 'application/json'],
            ['x-api-key', apiKey],
            ['anthropic-version', '2023-06-01'],
            ['anthropic-dangerous-direct-browser-access', 'true'],
          ],
          body: btoa(body),
          redirect: 'follow',
        });
        const head = (await shell.invoke('plugin:http|fetch_send', { rid })) as { status: number; rid: number };
        state.status = head.status;
        for (;;) {
          const part = (await shell.invoke('plugin:http|fetch_read_body', { rid: head.rid })) as {
            data: string;
            done: boolean;
          };
          if (part.done) break;
          state.raw += atob(part.data);
        }
        state.done = true;
      })().catch((error: unknown) => {
        state.error = String(error);
      });
    },
    origin,
    key,
  );
}

function pageStream(browser: WebdriverIO.Browser): Promise<PageStream> {
  return browser.execute(() => (window as unknown as { aiRoad: PageStream }).aiRoad);
}

type StreamEvent = { type: string; delta?: { type: string; text?: string } };

function events(raw: string): StreamEvent[] {
  return raw
    .split('\n')
    .filter((line) => line.startsWith('data:'))
    .map((line) => JSON.parse(line.slice('data:'.length)) as StreamEvent);
}

/** The reply text the text deltas of an event stream add up to. */
function replyText(raw: string): string {
  return events(raw)
    .filter((event) => event.type === 'content_block_delta' && event.delta?.type === 'text_delta')
    .map((event) => event.delta!.text ?? '')
    .join('');
}

test.beforeAll(async () => {
  scratch = scratchFolder();
  display = await startDisplay();
  bus = await startSessionBus();
  remote = await startRemoteSubstitute({ timeoutMs: scaledTime(15_000) });
  ai = await startAiProviderSubstitute({ timeoutMs: scaledTime(15_000) });
  folders = new UserFolders(path.join(scratch.path, 'user'));
  installation = new Installation(path.join(scratch.path, 'app'));
});

test.afterAll(async ({}, info) => {
  await stopProgram();
  // Whatever a failed test left behind is ended here, so that no run leaks processes.
  for (const pid of [...(installation?.programProcesses() ?? []), ...(installation?.engineProcesses() ?? [])])
    killQuietly(pid);
  if (folders) {
    const logs = path.join(info.project.outputDir, 'program-logs');
    mkdirSync(logs, { recursive: true });
    writeFileSync(path.join(logs, 'Orvantelix-startup.log'), readText(folders.startupLog));
    writeFileSync(path.join(logs, 'program-output.txt'), printedOutput);
  }
  await ai?.stop();
  await remote?.stop();
  await bus?.stop();
  await display?.stop();
  scratch?.remove();
});

test("under automation the pages get the stand-in's address, and its reply streams through the shell", async () => {
  const { browser } = await start(`${ai!.url}/`);
  expect(await handedOrigin(browser)).toBe(ai!.url);
  expect(linesOfLatestRun()).toContain(`automation mode: AI provider at ${ai!.url}`);

  await ai!.script({ reply: 'abcdefgh', chunk_size: 2, hold: true });
  await sendThroughShell(browser, ai!.url, standInKey);
  // The first delta is on the page while the stand-in still holds the rest back.
  await expect.poll(async () => replyText((await pageStream(browser)).raw), { timeout: scaledTime(15_000) }).toBe('ab');
  expect((await pageStream(browser)).done).toBe(false);
  await ai!.release();
  await expect.poll(async () => (await pageStream(browser)).done, { timeout: scaledTime(15_000) }).toBe(true);
  const stream = await pageStream(browser);
  expect(stream.error).toBeUndefined();
  expect(stream.status).toBe(200);
  expect(replyText(stream.raw)).toBe('abcdefgh');
  expect(events(stream.raw).at(-1)?.type).toBe('message_stop');
  const [request] = await ai!.requests();
  expect(request?.key).toBe(true);
  await stopProgram();
});

test('under automation a non-loopback address is not handed over: the pages keep the build setting', async () => {
  const { browser } = await start('https://api.example.com');
  expect(await handedOrigin(browser)).toBeNull();
  expect(linesOfLatestRun().some((line) => line.startsWith('automation mode: AI provider at'))).toBe(false);
  await stopProgram();
});

test('without automation the setting is not read: the pages keep the build setting', async () => {
  const child = spawn(installation.executable, [], {
    cwd: folders.root,
    env: programEnvironment(startOptions(ai!.url)),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout!.setEncoding('utf8').on('data', (chunk: string) => (output += chunk));
  child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (output += chunk));
  try {
    // Printed once the windows and their page scripts are made and the start-up runs.
    expect(await eventually(() => /^Backend will use port: \d+$/m.test(output), 60_000), output).toBe(true);
    const lines = linesOfLatestRun();
    expect(lines[0]).toBe('run(): enter');
    expect(lines.filter((line) => line.startsWith('automation mode'))).toEqual([]);
    expect(output).not.toContain('ORVANTELIX_AI_PROVIDER_URL');
  } finally {
    printedOutput += output;
    await stopChild(child);
    for (const pid of installation.programProcesses()) killQuietly(pid);
    await eventually(() => installation.programProcesses().length === 0, 5_000);
    for (const pid of installation.engineProcesses()) killQuietly(pid);
  }
});

/** Clicks once the element shows and takes clicks: the page may still be moving it into place. */
async function clickWhenReady(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: scaledTime(30_000), timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

async function ask(browser: WebdriverIO.Browser, text: string): Promise<void> {
  const box = await browser.$('aria/Message input');
  await box.waitForEnabled({ timeout: scaledTime(30_000), timeoutMsg: 'the message box is not enabled' });
  await box.setValue(text);
  await browser.keys(['Shift', 'Enter']);
}

test('in Agent mode the assistant writes a new file to the workspace folder; Undo takes it out, Accept keeps it; Undo of an answer that edits two files restores both', async () => {
  // Every answer creates the same module (an earlier test left a script of its own).
  await ai!.reset();
  await ai!.script({
    reply: 'Created the stand-in module.',
    action: { type: 'create', fileName: 'utils/stand_in.py', content: 'VALUE = 1\n' },
  });
  const workspaceFolder = path.join(scratch!.path, 'strategies');
  mkdirSync(workspaceFolder, { recursive: true });
  const dialogScript = path.join(scratch!.path, 'dialogs.json');
  writeFileSync(dialogScript, JSON.stringify({ answers: [{ dialog: 'open', paths: [workspaceFolder] }] }));
  const options = startOptions(ai!.url);
  program = await RunningProgram.start({ ...options, env: { ...options.env, ORVANTELIX_TEST_DIALOG_SCRIPT: dialogScript } });
  const { browser } = program;
  await waitForMainWindow(browser);
  await signIn(browser);

  await clickWhenReady(browser, '//nav//a[@href="/orvan-telix"]', 'the IDE link');
  await clickWhenReady(browser, '//aside[@aria-label="Files"]//button[@aria-label="Workspace Folder"]', 'the folder button');
  await clickWhenReady(browser, buttonPath('Save to New Folder…'), '"Save to New Folder…"');
  const sync = await browser.$('//aside[@aria-label="Files"]//button[@aria-label="Sync from disk"]');
  await sync.waitForEnabled({ timeout: scaledTime(30_000), timeoutMsg: 'the workspace folder was not linked' });

  await clickWhenReady(browser, '//button[@aria-label="Expand sidebar"]', 'Expand sidebar');
  await clickWhenReady(browser, '//button[@role="tab"][@aria-label="Orvantelix AI"]', 'the assistant tab');
  await clickWhenReady(browser, buttonPath('Connect model'), 'Connect model');
  const keyField = await browser.$('aria/API key');
  await keyField.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'no Connect model dialog' });
  await keyField.setValue(standInKey);
  await clickWhenReady(browser, buttonPath('Save'), 'Save');

  const created = path.join(workspaceFolder, 'utils', 'stand_in.py');
  await ask(browser, 'Add a helper module');
  await clickWhenReady(browser, buttonPath('Undo'), 'Undo');
  expect(await eventually(() => !existsSync(created), 30_000), 'the undone file stayed in the folder').toBe(true);

  await ask(browser, 'Add it again');
  await clickWhenReady(browser, buttonPath('Accept'), 'Accept');
  expect(await eventually(() => existsSync(created), 30_000), 'the accepted file is not in the folder').toBe(true);
  expect(readText(created)).toBe('VALUE = 1\n');
  // Accept continued the agent: the stand-in asked for the same file again, which now exists.
  expect(await eventually(async () => (await ai!.requests()).length >= 3, 30_000)).toBe(true);

  // One answer edits two files already in the folder; Undo gives both their bytes back on disk.
  const originals = {
    'alpha.py': Buffer.from('a = 1\r\nb = 2', 'utf8'),
    'beta.py': Buffer.from('def beta():\n    return 2\n', 'utf8'),
  };
  for (const [name, bytes] of Object.entries(originals)) writeFileSync(path.join(workspaceFolder, name), bytes);
  await clickWhenReady(browser, '//aside[@aria-label="Files"]//button[@aria-label="Sync from disk"]', 'Sync from disk');
  await (
    await browser.$('//aside[@aria-label="Files"]//*[text()="beta.py"]')
  ).waitForDisplayed({
    timeout: scaledTime(30_000),
    timeoutMsg: 'the files written to the folder were not read in',
  });
  await (
    await browser.$('aria/Message input')
  ).waitForEnabled({ timeout: scaledTime(60_000), timeoutMsg: 'the agent did not end' });
  await ai!.script({
    reply: 'Edited both.',
    action: [
      { type: 'edit_file', fileName: 'alpha.py', content: 'A = 10\n' },
      { type: 'edit_file', fileName: 'beta.py', content: '' },
    ],
  });
  const requestsBefore = (await ai!.requests()).length;
  await ask(browser, 'Edit both files');
  const onDisk = (name: string) => readFileSync(path.join(workspaceFolder, name));
  expect(
    await eventually(() => onDisk('alpha.py').toString() === 'A = 10\n' && onDisk('beta.py').length === 0, 30_000),
    'the answer did not reach the folder',
  ).toBe(true);
  await clickWhenReady(browser, buttonPath('Undo'), 'Undo');
  expect(
    await eventually(() => Object.entries(originals).every(([name, bytes]) => onDisk(name).equals(bytes)), 30_000),
    'Undo did not give both files their bytes back',
  ).toBe(true);
  // Undo never continues the agent.
  expect((await ai!.requests()).length).toBe(requestsBefore + 1);

  const config = readText(path.join(folders.appConfigDir, 'app_config.json'));
  expect(config).toContain('orvantelixUi');
  expect(config).not.toContain(standInKey);
  const pageStorage = await browser.execute(() => JSON.stringify({ ...window.localStorage }));
  expect(pageStorage).not.toContain(standInKey);
  await stopProgram();
});
