import { describe, expect, it } from 'vitest';
import { createBrowserShell } from '../shell';
import { createMemoryFileService, createShellConfigFiles, writeTextAtomic } from './configFiles';

describe('the configuration folder through the shell', () => {
  it('names every file relative to the configuration folder', async () => {
    const shell = createBrowserShell();
    for (const key of ['mkdir', 'write_text_file', 'rename', 'remove']) shell.handle(`plugin:fs|${key}`, () => null);
    shell.handle('plugin:fs|exists', () => true);
    shell.handle('plugin:fs|read_text_file', () => '{}');
    const files = createShellConfigFiles((key, args) => shell.invoke(key, args));

    await files.ensureDir();
    expect(await files.exists('app_config.json')).toBe(true);
    expect(await files.readText('app_config.json')).toBe('{}');
    await files.writeText('a.tmp', 'x');
    await files.rename('a.tmp', 'a.json');
    await files.remove('a.tmp');
    expect(shell.calls).toEqual([
      { key: 'plugin:fs|mkdir', args: { path: '', baseDir: 'AppConfig', recursive: true } },
      { key: 'plugin:fs|exists', args: { path: 'app_config.json', baseDir: 'AppConfig' } },
      { key: 'plugin:fs|read_text_file', args: { path: 'app_config.json', baseDir: 'AppConfig' } },
      { key: 'plugin:fs|write_text_file', args: { path: 'a.tmp', baseDir: 'AppConfig', contents: 'x' } },
      {
        key: 'plugin:fs|rename',
        args: { oldPath: 'a.tmp', oldPathBaseDir: 'AppConfig', newPath: 'a.json', newPathBaseDir: 'AppConfig' },
      },
      { key: 'plugin:fs|remove', args: { path: 'a.tmp', baseDir: 'AppConfig' } },
    ]);
  });
});

describe('writeTextAtomic', () => {
  it('replaces the file through a temporary file and leaves nothing else behind', async () => {
    const files = createMemoryFileService({ 'f.json': 'old' });
    const written: string[] = [];
    const writeText = files.writeText.bind(files);
    files.writeText = async (name, text) => {
      written.push(name);
      await writeText(name, text);
    };
    await writeTextAtomic(files, 'f.json', 'new');
    expect(written).toEqual([expect.stringMatching(/^f\.json\..+\.tmp$/)]);
    expect(Object.fromEntries(files.files)).toEqual({ 'f.json': 'new' });
  });
});
