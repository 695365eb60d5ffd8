import { describe, expect, it } from 'vitest';
import { type IdeFolder, type IdeTab } from '../../workspace';
import {
  joinMentionContext,
  buildMentionContext,
  buildFileMentionOptions,
  extractMentions,
  filterMentionOptions,
  findMentionQuery,
  insertMention,
  resolveWorkspaceFile,
  truncateForMention,
} from './mentions';

const folders: IdeFolder[] = [
  { id: 'f-utils', name: 'utils', parentId: null },
  { id: 'f-ind', name: 'indicators', parentId: null },
  { id: 'f-deep', name: 'deep', parentId: 'f-ind' },
  { id: 'f-caps', name: 'Signals', parentId: null },
];

const tab = (tabId: string, title: string, folderId: string | null, content = `# ${title}`): IdeTab => ({
  tabId,
  title,
  folderId,
  content,
});

const tabs: IdeTab[] = [
  tab('t-main', 'main.py', null),
  tab('t-sma', 'sma.py', 'f-ind'),
  tab('t-deep', 'ema.py', 'f-deep'),
  tab('t-utils-helpers', 'helpers.py', 'f-utils'),
  tab('t-root-helpers', 'helpers.py', null),
  tab('t-signal', 'cross.py', 'f-caps'),
  tab('t-lost', 'orphan.py', 'f-missing'),
  tab('t-Alpha', 'Alpha.py', null),
];

describe('the mention menu', () => {
  const options = buildFileMentionOptions(tabs, folders);

  it('offers every tab by path, sorted ignoring case, with its folder label', () => {
    expect(options.map((option) => option.path)).toEqual([
      'Alpha.py',
      'helpers.py',
      'indicators/deep/ema.py',
      'indicators/sma.py',
      'main.py',
      'orphan.py',
      'Signals/cross.py',
      'utils/helpers.py',
    ]);
    expect(options.find((option) => option.tabId === 't-deep')).toEqual({
      tabId: 't-deep',
      path: 'indicators/deep/ema.py',
      title: 'ema.py',
      folderLabel: 'deep',
    });
    expect(options.find((option) => option.tabId === 't-lost')?.folderLabel).toBeUndefined();
    expect(options.find((option) => option.tabId === 't-main')?.folderLabel).toBeUndefined();
  });

  it.each([
    ['', 8],
    ['  ', 8],
    [' SMA ', 1],
    ['deep', 1],
    ['helpers', 2],
    ['signals', 1],
    ['zzz', 0],
  ])('filters by %j to %i rows', (query, count) => {
    expect(filterMentionOptions(options, query)).toHaveLength(count);
  });
});

describe('findMentionQuery', () => {
  it.each<[string, number, { start: number; query: string } | undefined]>([
    ['see @ab', 7, { start: 4, query: 'ab' }],
    ['see @ab', 5, { start: 4, query: '' }],
    ['@main', 5, { start: 0, query: 'main' }],
    ['(@x', 3, { start: 1, query: 'x' }],
    ['mail a@b', 8, undefined],
    ['x_@b', 4, undefined],
    ['v1.@b', 5, undefined],
    ['9@b', 3, undefined],
    ['see @a b', 8, undefined],
    ['no at here', 10, undefined],
    ['see @ab', 99, { start: 4, query: 'ab' }],
    ['see @ab', -3, undefined],
  ])('%j at %i', (text, cursor, expected) => {
    expect(findMentionQuery(text, cursor)).toEqual(expected);
  });

  it('reads a non-text as empty', () => {
    expect(findMentionQuery(undefined, 3)).toBeUndefined();
  });
});

describe('insertMention', () => {
  it.each([
    ['see @ab', 7, 4, ' utils/helpers.py ', 'see @utils/helpers.py ', 22],
    ['see @ab more', 7, 4, 'x.py', 'see @x.py  more', 10],
    ['@', 1, 0, 'main.py', '@main.py ', 9],
    ['ab', 50, 70, 'm.py', 'ab@m.py ', 8],
  ])('%j cursor %i start %i path %j', (text, cursor, start, path, nextText, nextCursor) => {
    expect(insertMention(text, cursor, start, path)).toEqual({ nextText, nextCursor });
  });
});

describe('extractMentions', () => {
  it.each<[unknown, string[]]>([
    ['look at @utils/helpers.py and @UTILS\\helpers.py', ['utils/helpers.py']],
    ['@a.py, then @b.py.', ['a.py,', 'b.py.']],
    ['mail me@host.com @x@y', ['host.com', 'x', 'y']],
    ['nothing here @ alone', []],
    [undefined, []],
  ])('%j gives %j', (text, expected) => {
    expect(extractMentions(text)).toEqual(expected);
  });
});

describe('resolveWorkspaceFile', () => {
  it.each<[string, string | undefined]>([
    ['', undefined],
    ['   ', undefined],
    ['main.py', 't-main'],
    [' sma.py ', 't-sma'],
    ['SMA.py', undefined],
    ['helpers.py', 't-utils-helpers'],
    ['utils/helpers.py', 't-utils-helpers'],
    ['Utils\\helpers.py', 't-utils-helpers'],
    ['/indicators//deep/ema.py', 't-deep'],
    ['INDICATORS/sma.py', 't-sma'],
    // Folders are compared without letter case, so a capitalised folder is found by its path.
    ['signals/cross.py', 't-signal'],
    // The one tab of that title, in whatever folder.
    ['other/sma.py', 't-sma'],
    // Two tabs of that title: no namesake is taken.
    ['other/helpers.py', undefined],
    ['other/none.py', undefined],
  ])('%j finds %s', (fileName, tabId) => {
    expect(resolveWorkspaceFile(fileName, tabs, folders)?.tabId).toBe(tabId);
  });
});

describe('the mention context', () => {
  it('cuts a long file and keeps a short one', () => {
    expect(truncateForMention('abc', 3)).toBe('abc');
    expect(truncateForMention('abcd', 3)).toBe('abc\n\n/* …truncated for @ reference … */');
    expect(truncateForMention(undefined, 3)).toBe('');
  });

  it('has one block per mention, as typed, with the file or a not-found note', () => {
    const big = tab('t-big', 'big.py', null, 'x'.repeat(30000));
    const context = buildMentionContext(['UTILS/helpers.py', 'big.py', 'main.py,'], [...tabs, big], folders);
    expect(context).toBe(
      [
        '## UTILS/helpers.py\n\n# helpers.py',
        `## big.py\n\n${'x'.repeat(12000)}\n\n/* …truncated for @ reference … */`,
        '## main.py,\n\n_(File not found in workspace.)_',
      ].join('\n\n---\n\n'),
    );
    expect(buildMentionContext(['big.py'], [big], [], { maxPerFile: 5 })).toBe(
      '## big.py\n\nxxxxx\n\n/* …truncated for @ reference … */',
    );
    expect(buildMentionContext(['big.py'], [big], [], { maxPerFile: 0 })).toHaveLength('## big.py\n\n'.length + 12000 + 36);
  });

  it.each([[[]], [undefined], ['text']])('is empty for %j', (mentions) => {
    expect(buildMentionContext(mentions, tabs, folders)).toBe('');
  });

  it('is appended under its heading, and only when there is one', () => {
    expect(joinMentionContext('WORKSPACE', '  \n ')).toBe('WORKSPACE');
    expect(joinMentionContext('WORKSPACE', '\n## a.py\n\nA\n')).toBe(
      'WORKSPACE\n\n---\n\nFiles referenced with @ in this message:\n\n## a.py\n\nA',
    );
  });
});
