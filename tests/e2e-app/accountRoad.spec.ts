// The account road of the built program: a new user signs up at the remote-service stand-in, activates the
// account with the link from the stand-in's outbox, signs in, and after a restart is still signed in.
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { eventually } from './support/processes.ts';
import { Installation, RunningProgram, UserFolders, killQuietly, scratchFolder } from './support/program.ts';
import { afterPaint, buttonPath, expectSignedInLayout, headingPath, shot, waitForMainWindow } from './support/road.ts';
import { startDisplay, startSessionBus, type Service } from './support/services.ts';
import type { TempFolder } from '../support/tempFolder.ts';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch.ts';

test.describe.configure({ mode: 'serial' });

let scratch: TempFolder | undefined;
let display: (Service & { display: string }) | undefined;
let bus: (Service & { address: string }) | undefined;
let remote: RemoteSubstitute | undefined;
let folders: UserFolders;
let installation: Installation;
let program: RunningProgram | undefined;

const newUser = {
  firstName: 'Road',
  lastName: 'Runner',
  userName: 'roadrunner',
  email: 'road.runner@example.test',
  password: 'meep-meep-1949',
};

async function start(): Promise<WebdriverIO.Browser> {
  program = await RunningProgram.start({
    installation,
    folders,
    display: display!.display,
    sessionBus: bus!.address,
    remoteUrl: remote!.url,
  });
  await waitForMainWindow(program.browser);
  return program.browser;
}

async function type(browser: WebdriverIO.Browser, selector: string, value: string): Promise<void> {
  const input = await browser.$(selector);
  await input.waitForDisplayed({ timeout: 10_000 });
  await input.setValue(value);
}

/** The signed-in user as the page keeps it. */
async function storedUser(browser: WebdriverIO.Browser): Promise<Record<string, unknown> | null> {
  return JSON.parse((await browser.execute(() => localStorage.getItem('userData'))) ?? 'null');
}

test.beforeAll(async () => {
  scratch = scratchFolder();
  display = await startDisplay();
  bus = await startSessionBus();
  remote = await startRemoteSubstitute();
  folders = new UserFolders(path.join(scratch.path, 'user'));
  installation = new Installation(path.join(scratch.path, 'app'));
});

test.afterAll(async () => {
  await program?.stop();
  for (const pid of installation?.engineProcesses() ?? []) killQuietly(pid);
  await remote?.stop();
  await bus?.stop();
  await display?.stop();
  scratch?.remove();
});

test('a new user signs up at the stand-in', async ({}, info) => {
  const browser = await start();
  await (await browser.$(headingPath('Log in to your account'))).waitForDisplayed({ timeout: 30_000 });
  await (await browser.$(buttonPath('Sign up'))).click();
  await (await browser.$(headingPath('Create an account'))).waitForDisplayed({ timeout: 10_000 });

  await type(browser, 'aria/First Name', newUser.firstName);
  await type(browser, 'aria/Last Name', newUser.lastName);
  await type(browser, 'aria/User Name', newUser.userName);
  await (
    await browser.$(`//*[@role="status"][normalize-space()="Username available"]`)
  ).waitForDisplayed({
    timeout: 10_000,
  });
  await type(browser, 'input[type="email"]', newUser.email);
  await type(browser, 'input[autocomplete="new-password"]', newUser.password);
  await (await browser.$('//label[input[@type="checkbox"]]')).click();
  await (await browser.$(buttonPath('Create account'))).click();
  await (
    await browser.$('//*[normalize-space()="Registration successful, check your email for account activation link."]')
  ).waitForDisplayed({ timeout: 15_000 });
  await afterPaint(browser);
  await shot(browser, info, 'account-01-signed-up');
});

test('the activation link from the outbox activates the account, and the user signs in', async ({}, info) => {
  const { browser } = program!;
  const mail = await remote!.mailTo(newUser.email);
  expect(mail.map((entry) => entry.kind)).toEqual(['activation']);
  expect((await fetch((mail[0] as { link: string }).link)).status).toBe(200);

  await (await browser.$(buttonPath('Sign in'))).click();
  await type(browser, 'aria/Email/Username', newUser.email);
  await type(browser, 'input[type="password"]', newUser.password);
  await (await browser.$(buttonPath('Sign in'))).click();
  await expectSignedInLayout(browser);
  const stored = await storedUser(browser);
  expect(stored).toMatchObject({ email: newUser.email, username: newUser.userName, first_name: newUser.firstName });
  expect(stored).not.toHaveProperty('token');
  await afterPaint(browser);
  await shot(browser, info, 'account-02-signed-in');
});

test('after a restart the new user is still signed in', async ({}, info) => {
  const closing = program!;
  // Closed as the user closes it, so that the web view's storage is written out.
  await (await closing.browser.$('aria/Close')).click().catch(() => undefined);
  expect(await eventually(() => installation.programProcesses().length === 0, 15_000), 'the program ended').toBe(true);
  await closing.stop();
  program = undefined;

  const browser = await start();
  await expectSignedInLayout(browser);
  expect(await storedUser(browser)).toMatchObject({ email: newUser.email, username: newUser.userName });
  await afterPaint(browser);
  await shot(browser, info, 'account-03-restarted');
});
