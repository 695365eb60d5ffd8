// The IDE's road in the built program: the demo user signs in, opens the IDE, links the workspace to an empty
// folder with "Save to New Folder…" (the folder dialog answered from a script) and creates "strategy.py", which
// the workspace writes to that folder with the strategy template.
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '@playwright/test';
import { eventually } from './support/processes.ts';
import { readText } from './support/program.ts';
import { afterPaint, buttonPath, shot, signIn, waitForMainWindow } from './support/road.ts';
import { RoadSetup } from './support/roadSetup.ts';

test.describe.configure({ mode: 'serial' });

const road = new RoadSetup();
let workspaceFolder = '';

const filesPanel = '//aside[@aria-label="Files"]';
const inFiles = (text: string) => `${filesPanel}//*[normalize-space()=${JSON.stringify(text)}]`;
const filesButton = (label: string) => `${filesPanel}//button[@aria-label=${JSON.stringify(label)}]`;

async function showsUp(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  await (await browser.$(selector)).waitForDisplayed({ timeout: 30_000, timeoutMsg: what });
}

/** Clicks once the element shows and takes clicks: the page may still be moving it into place. */
async function clickWhenReady(browser: WebdriverIO.Browser, selector: string, what: string): Promise<void> {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: 30_000, timeoutMsg: `${what} could not be clicked` });
  await element.click();
}

test.beforeAll(async () => {
  await road.start();
  workspaceFolder = path.join(road.scratch, 'strategies');
  mkdirSync(workspaceFolder);
});

test.afterAll(async ({}, info) => {
  road.keepLogs(path.join(info.project.outputDir, 'ide-road-logs'));
  await road.stop();
});

test('signed in, the IDE links an empty folder and writes a new strategy file there', async ({}, info) => {
  const { browser } = await road.startProgram();
  await waitForMainWindow(browser);
  await signIn(browser);

  await clickWhenReady(browser, '//nav//a[@href="/orvan-telix"]', 'the IDE link');
  const noFolder = inFiles('Pick a workspace folder to use the IDE.');
  await showsUp(browser, noFolder, 'the workspace did not become ready without a folder');

  road.answerDialogs({ dialog: 'open', paths: [workspaceFolder] });
  await clickWhenReady(browser, filesButton('Workspace Folder'), 'the workspace folder button');
  await clickWhenReady(browser, buttonPath('Save to New Folder…'), '"Save to New Folder…"');
  const syncButton = await browser.$(filesButton('Sync from disk'));
  await syncButton.waitForEnabled({ timeout: 30_000, timeoutMsg: 'the workspace folder was not linked' });
  // The sidebar is titled with the folder's name.
  await showsUp(browser, `${filesPanel}//h2[normalize-space()="strategies"]`, 'the sidebar is not titled with the folder');

  await clickWhenReady(browser, filesButton('Workspace file actions'), 'the workspace file actions');
  await clickWhenReady(browser, '//*[@role="menuitem"][normalize-space()="New File"]', 'the New File item');
  await showsUp(browser, 'aria/File name', 'no New file dialog');
  await (await browser.$('aria/File name')).setValue('strategy.py');
  await clickWhenReady(browser, buttonPath('Create'), 'Create');
  await showsUp(browser, `${filesPanel}//button[normalize-space()="strategy.py"]`, 'strategy.py is not in the tree');

  // The workspace writes its files after its save delay: the file is polled for, not waited for by the clock.
  const written = path.join(workspaceFolder, 'strategy.py');
  const hasTemplate = () => {
    const text = readText(written);
    return text.startsWith('"""Orvantelix IDE — lifecycle methods (fill in)."""') && text.includes('def on_init():');
  };
  expect(await eventually(hasTemplate, 30_000), existsSync(written) ? readText(written) : 'no file').toBe(true);
  await afterPaint(browser);
  await shot(browser, info, 'ide-01-new-strategy');
});
