// The workbench's Compile over a real temporary folder: the bundle of a two-module strategy written where the
// user chose, the suggested name of an awkward title, and when the button is there and enabled.

import type { Page } from '@playwright/test';
import { expect, test } from './appFixtures';
import { openWorkbench, recordMessages, WORKBENCH_ROOT as ROOT } from './ideWorkbenchSetup';
import { operate } from './ideWorkspaceHooks';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(120_000) });

const strategy = (imports: string) =>
  `${imports}\n\ndef on_init(ctx):\n    pass\n\n\ndef on_bar(ctx, bar):\n    pass\n\n\ndef on_finish(ctx):\n    pass\n`;
const compileButton = (page: Page) => page.getByRole('button', { name: 'Compile runnable bundle' });

test('Compile writes the bundle of a two-module strategy, with ".morvex.json" added to a name without one', async ({
  page,
  shell,
  remote,
}) => {
  const messages = recordMessages(shell);
  const main = strategy('import helper\nimport numpy as np');
  await openWorkbench(page, shell, remote, { 'mystrategy.py': main, 'helper.py': 'WINDOW = 20\n' });

  shell.dialogPath = `${ROOT}/mystrategy`;
  await compileButton(page).click();
  await expect.poll(() => messages).toEqual(['Runnable bundle saved.']);
  expect(shell.callsOf('plugin:dialog|save').at(-1)?.args).toMatchObject({
    title: 'Save runnable bundle',
    defaultPath: `${ROOT}/mystrategy.morvex.json`,
    filters: [
      { name: 'Orvantelix runnable (JSON)', extensions: ['json'] },
      { name: 'All files', extensions: ['*'] },
    ],
  });
  const text = shell.files.get(`${ROOT}/mystrategy.morvex.json`) ?? '';
  const bundle = JSON.parse(text);
  expect(text).toBe(JSON.stringify(bundle, null, 2));
  expect(bundle).toMatchObject({
    format: 'orvantelix-runnable-v1',
    entryModulePath: 'mystrategy',
    entryFlatFilename: 'mystrategy.py',
    files: [
      { modulePath: 'helper', flatFilename: 'helper.py', content: 'WINDOW = 20\n' },
      { modulePath: 'mystrategy', flatFilename: 'mystrategy.py', content: main },
    ],
    externalImportRoots: ['numpy'],
  });
});

test('a title a:b?.py suggests a_b_.morvex.json; the button is absent for a .txt tab and disabled without the template', async ({
  page,
  shell,
  remote,
}) => {
  await openWorkbench(page, shell, remote, { 'notes.txt': 'plain text\n', 'nofinish.py': 'def on_init(ctx):\n    pass\n' });
  await expect(compileButton(page)).toHaveCount(0);

  await operate(
    page,
    `const id = w.tabs.find((t) => t.title === 'nofinish.py').tabId;
     w.handleSelect(id);`,
  );
  await expect(compileButton(page)).toBeDisabled();
  await expect(compileButton(page)).toHaveAttribute(
    'title',
    'Add def on_init(), def on_bar(...), and def on_finish() — the Orvantelix strategy template.',
  );

  shell.dialogPath = null;
  await operate(page, `w.addTab(null, 'a:b?.py');`);
  await expect(compileButton(page)).toBeEnabled();
  await compileButton(page).click();
  await expect.poll(() => shell.callsOf('plugin:dialog|save').length).toBe(1);
  expect(shell.callsOf('plugin:dialog|save')[0]?.args).toMatchObject({ defaultPath: `${ROOT}/a_b_.morvex.json` });
  expect(shell.files.has(`${ROOT}/a_b_.morvex.json`)).toBe(false);
});
