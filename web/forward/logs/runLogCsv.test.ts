// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserShell, resetBrowserShell } from '../../frame';
import {
  csvCell,
  downloadBulkRunLogsCsv,
  downloadRunLogsCsv,
  runLogCsvFileName,
  runLogCsvMediaType,
  runLogsToCsv,
} from './runLogCsv';

// Vitest runs from the web folder.
const fixture = (name: string) => path.join(process.cwd(), 'forward/logs/testdata', name);
const rows = JSON.parse(readFileSync(fixture('runLogs.json'), 'utf8')) as unknown[];
// Plain number lists: byte arrays of the test page and of Node are of different realms.
const golden = Array.from(readFileSync(fixture('runLogs.golden.csv')));

async function blobBytes(blob: Blob): Promise<number[]> {
  return Array.from(new Uint8Array(await blob.arrayBuffer()));
}

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
  resetBrowserShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('csvCell', () => {
  it.each([
    ['missing', undefined, ''],
    ['null', null, ''],
    ['empty', '', ''],
    ['a number as its decimal text', 12.5, '12.5'],
    ['a negative number unprefixed', -3, '-3'],
    ['padded text trimmed', '  x  ', 'x'],
    ['a comma quoted', 'a,b', '"a,b"'],
    ['quotes doubled', 'say "hi"', '"say ""hi"""'],
    ['a line feed kept inside quotes', 'a\nb', '"a\nb"'],
    ['a carriage return quoted', 'a\rb', '"a\rb"'],
    ['a formula prefixed', '=SUM(A1)', "'=SUM(A1)"],
    ['a plus prefixed', '+cmd', "'+cmd"],
    ['an at sign prefixed', '@x', "'@x"],
    ['a dash text prefixed', '- item', "'- item"],
    ['a negative decimal text left alone', '-12.5', '-12.5'],
    ['a signed exponent text left alone', '+1e3', '+1e3'],
    ['a prefixed formula with a comma quoted', '=A1,B1', `"'=A1,B1"`],
    ['a boolean as text', true, 'true'],
  ])('%s', (_, value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });
});

describe('runLogsToCsv', () => {
  it('gives the golden bytes after the byte-order mark: header, undated rows first, CR LF between records only', () => {
    const text = runLogsToCsv(rows);
    expect(Array.from(new TextEncoder().encode(text))).toEqual(golden.slice(3));
    expect(golden.slice(0, 3)).toEqual([0xef, 0xbb, 0xbf]);
  });

  it('writes the header alone for no rows, and skips values that are not records as empty lines', () => {
    expect(runLogsToCsv([])).toBe('timestamp_utc,level,event_type,symbol,summary,detail,log_id,run_id');
    expect(runLogsToCsv([null]).split('\r\n')).toEqual([
      'timestamp_utc,level,event_type,symbol,summary,detail,log_id,run_id',
      ',,,,,,,',
    ]);
  });
});

// The export in its plainest form: every time through Date.parse, a stable sort, one line per row, one join.
function plainRunLogsToCsv(given: readonly unknown[]): string {
  const fields = ['at', 'level', 'eventType', 'symbol', 'summary', 'detail', 'id', 'runId'];
  const records = given.map((row) => (typeof row === 'object' && row !== null ? (row as Record<string, unknown>) : {}));
  const key = (row: Record<string, unknown>) => {
    const ms = typeof row.at === 'string' || typeof row.at === 'number' ? Date.parse(String(row.at)) : Number.NaN;
    return Number.isFinite(ms) ? ms : 0;
  };
  const lines = records
    .map((row, index) => ({ row, index, key: key(row) }))
    .sort((a, b) => a.key - b.key || a.index - b.index)
    .map(({ row }) => fields.map((field) => csvCell(row[field])).join(','));
  return ['timestamp_utc,level,event_type,symbol,summary,detail,log_id,run_id', ...lines].join('\r\n');
}

describe('runLogsToCsv against its plainest form', () => {
  const at = '2026-03-05T14:07:09.250Z';
  it.each<[string, unknown[]]>([
    ['commas', [{ at, summary: 'a,b', detail: ',' }]],
    ['quotes', [{ at, summary: 'say "hi"', detail: '"' }]],
    ['line feeds', [{ at, detail: 'Traceback:\n  File "s.py"\nValueError: bad, value' }]],
    ['carriage returns', [{ at, summary: 'a\rb', detail: 'a\r\nb' }]],
    ['leading and trailing spaces', [{ at, summary: '  padded  ', symbol: ' AAPL', detail: '\t x \n' }]],
    ['empty and missing cells', [{ at, summary: '', detail: null, symbol: undefined }, {}]],
    ['non-ASCII', [{ at, summary: 'Zürich – 日本 😀', detail: 'naïve,"é"' }]],
    ['formula texts and signed numbers', [{ at, summary: '=SUM(A1)', detail: '-12.5', symbol: '@x', level: 3 }]],
    ['values that are not records', [null, 5, 'text', { at }]],
    [
      'times out of order, equal times kept in order',
      [
        { at: '2026-03-05T14:00:02.000Z', id: 'a' },
        { at: '2026-03-05T14:00:01.000Z', id: 'b' },
        { at: '2026-03-05T14:00:01.000Z', id: 'c' },
        { at: '2026-03-05T13:00:00.000Z', id: 'd' },
      ],
    ],
    [
      'time texts of other forms and impossible dates',
      [
        { at: '2026-03-05T14:00:00.000Z', id: 'canonical' },
        { at: '2024-02-29T23:59:59.999Z', id: 'leap day' },
        { at: '2025-02-29T00:00:00.000Z', id: 'no leap day' },
        { at: '1900-02-29T00:00:00.000Z', id: 'no leap century' },
        { at: '2000-02-29T00:00:00.000Z', id: 'leap century' },
        { at: '2026-04-31T00:00:00.000Z', id: 'April 31' },
        { at: '2026-13-01T00:00:00.000Z', id: 'month 13' },
        { at: '2026-03-05T24:00:00.000Z', id: 'hour 24' },
        { at: '2026-03-05T14:60:00.000Z', id: 'minute 60' },
        { at: '0050-01-01T00:00:00.000Z', id: 'year 50' },
        { at: '2026-03-05T14:00:00.000+01:00', id: 'offset' },
        { at: '2026-03-05T14:00:00Z', id: 'no milliseconds' },
        { at: '2026-03-05 14:00:00.000Z', id: 'space' },
        { at: '2026-0a-05T14:00:00.000Z', id: 'letter' },
        { at: '2026-03-05', id: 'date only' },
        { at: 'yesterday', id: 'not a time' },
        { at: 1_700_000_000_000, id: 'a number' },
        { at: 2026, id: 'a year number' },
        { id: 'undated' },
      ],
    ],
  ])('%s', (_, given) => {
    expect(runLogsToCsv(given)).toBe(plainRunLogsToCsv(given));
  });

  it('matches over more lines than one chunk holds, in and out of order', () => {
    const start = Date.parse('2026-03-05T14:00:00.000Z');
    const many = Array.from({ length: 2500 }, (_, i) => ({
      at: new Date(start + (i % 97 === 0 ? i - 50 : i) * 1000).toISOString(),
      summary: i % 5 === 0 ? `Cycle ${i}: "quoted", x` : `line ${i}`,
      detail: i % 10 === 0 ? `a\nb ${i}` : undefined,
      id: `log-${i}`,
    }));
    expect(runLogsToCsv(many)).toBe(plainRunLogsToCsv(many));
    const ordered = many.filter((_, i) => i % 97 !== 0);
    expect(runLogsToCsv(ordered)).toBe(plainRunLogsToCsv(ordered));
  });
});

describe('runLogCsvFileName', () => {
  const at = new Date('2026-03-05T14:07:09.250Z');
  it.each([
    ['the example', 'a1b2c3', 'bulk-forward', 'bulk-forward-logs-a1b2c3-2026-03-05T14-07-09-250Z.csv'],
    ['no label', '', 'cloud-bulk-forward', 'cloud-bulk-forward-logs-2026-03-05T14-07-09-250Z.csv'],
    [
      'a label with a space and a slash',
      'run 7/3',
      'bulk-forward',
      'bulk-forward-logs-run-7-3-2026-03-05T14-07-09-250Z.csv',
    ],
    ['a blank prefix', ' x ', '   ', 'bulk-forward-logs-x-2026-03-05T14-07-09-250Z.csv'],
    [
      'a label of 60 characters',
      'a'.repeat(60),
      'bulk-forward',
      `bulk-forward-logs-${'a'.repeat(48)}-2026-03-05T14-07-09-250Z.csv`,
    ],
    ['a label of only unsafe characters', '//', 'p', 'p-logs---2026-03-05T14-07-09-250Z.csv'],
  ])('%s', (_, label, prefix, name) => {
    expect(runLogCsvFileName(label, prefix, at)).toBe(name);
  });
});

describe('downloadRunLogsCsv', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-05T14:07:09.250Z'));
  });

  function captureDownloads() {
    const downloads: { name: string; blob: Blob; rel: string; revoked: boolean }[] = [];
    const urls = new Map<string, Blob>();
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      const url = `blob:test/${urls.size}`;
      urls.set(url, blob as Blob);
      return url;
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => {
      const entry = downloads.find((download) => urls.get(url) === download.blob);
      if (entry) entry.revoked = true;
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(document.body.contains(this)).toBe(true);
      downloads.push({ name: this.download, blob: urls.get(this.href)!, rel: this.rel, revoked: false });
    });
    return downloads;
  }

  function installPicker(behaviour: 'save' | 'abort' | 'fail') {
    const written: Blob[] = [];
    const calls: unknown[] = [];
    (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = vi.fn(async (options: unknown) => {
      calls.push(options);
      if (behaviour === 'abort') throw new DOMException('cancelled', 'AbortError');
      if (behaviour === 'fail') throw new Error('denied');
      return {
        createWritable: async () => ({
          write: async (data: Blob) => void written.push(data),
          close: async () => undefined,
        }),
      };
    });
    return { written, calls };
  }

  it('saves the golden bytes through the save picker with one CSV file type', async () => {
    const downloads = captureDownloads();
    const picker = installPicker('save');
    await downloadBulkRunLogsCsv(rows, 'a1b2c3');
    expect(picker.calls).toEqual([
      {
        suggestedName: 'bulk-forward-logs-a1b2c3-2026-03-05T14-07-09-250Z.csv',
        types: [{ description: 'Comma-separated values', accept: { 'text/csv': ['.csv'] } }],
      },
    ]);
    expect(picker.written).toHaveLength(1);
    expect(picker.written[0]!.type).toBe(runLogCsvMediaType);
    expect(await blobBytes(picker.written[0]!)).toEqual(golden);
    expect(downloads).toEqual([]);
  });

  it('writes nothing and starts no download when the picker is cancelled', async () => {
    const downloads = captureDownloads();
    const picker = installPicker('abort');
    await downloadRunLogsCsv(rows, 'x');
    expect(picker.calls).toHaveLength(1);
    expect(picker.written).toEqual([]);
    expect(downloads).toEqual([]);
  });

  it.each([
    ['a failing picker', 'fail' as const],
    ['no picker', null],
  ])('falls back to a link download with %s, revoking the address after the click', async (_, behaviour) => {
    const downloads = captureDownloads();
    if (behaviour) installPicker(behaviour);
    await downloadRunLogsCsv(rows, 'run 7/3', 'cloud-bulk-forward');
    expect(downloads).toHaveLength(1);
    expect(downloads[0]).toMatchObject({
      name: 'cloud-bulk-forward-logs-run-7-3-2026-03-05T14-07-09-250Z.csv',
      rel: 'noopener',
      revoked: true,
    });
    expect(await blobBytes(downloads[0]!.blob)).toEqual(golden);
    expect(document.querySelector('a[download]')).toBeNull();
  });

  it('does nothing without rows: no picker, no download', async () => {
    const downloads = captureDownloads();
    const picker = installPicker('save');
    await downloadRunLogsCsv([]);
    expect(picker.calls).toEqual([]);
    expect(downloads).toEqual([]);
  });

  describe('inside the shell', () => {
    function enterShell(chosen: string | null) {
      const shell = createBrowserShell('main');
      const files = new Map<string, Uint8Array>();
      shell.handle('plugin:dialog|save', () => chosen);
      shell.handle('plugin:fs|write_file', (args) => {
        files.set(
          String(args.path),
          Uint8Array.from(atob(String(args.data)), (c) => c.charCodeAt(0)),
        );
        return null;
      });
      window.__ORVANTELIX__ = shell;
      window.__ORVANTELIX_SHELL__ = true;
      return { shell, files };
    }

    it('writes the golden bytes to the path chosen in the save dialog, never the picker', async () => {
      const downloads = captureDownloads();
      const picker = installPicker('save');
      const { shell, files } = enterShell('/home/u/logs.csv');
      await downloadRunLogsCsv(rows, 'a1b2c3');
      expect(shell.calls[0]).toEqual({
        key: 'plugin:dialog|save',
        args: {
          defaultPath: 'bulk-forward-logs-a1b2c3-2026-03-05T14-07-09-250Z.csv',
          filters: [{ name: 'Comma-separated values', extensions: ['csv'] }],
        },
      });
      expect(Array.from(files.get('/home/u/logs.csv') ?? [])).toEqual(golden);
      expect(picker.calls).toEqual([]);
      expect(downloads).toEqual([]);
    });

    it('writes nothing when the dialog is cancelled', async () => {
      const downloads = captureDownloads();
      const { files } = enterShell(null);
      await downloadRunLogsCsv(rows);
      expect(files.size).toBe(0);
      expect(downloads).toEqual([]);
    });
  });
});

describe('a folded entry in the file', () => {
  it('writes its count and the last time into the summary, other rows unchanged', () => {
    const text = runLogsToCsv([
      { at: '2026-01-01T12:00:00.000Z', summary: 'done', count: 4, lastAt: '2026-01-01T12:00:03.000Z', runId: 'r' },
      { at: '2026-01-01T12:00:05.000Z', summary: 'once', count: 1, runId: 'r' },
    ]);
    const [, first, second] = text.split('\r\n');
    expect(first).toContain(',"done (×4, last 2026-01-01T12:00:03.000Z)",');
    expect(second).toContain(',once,');
  });
});
