// @vitest-environment node

import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { devDocs, devDocKeys, type DevDocKey } from './devDocs';
import { loadDevDocs } from './loadDevDocs';
import { docShape } from './markdownShape';

type LengthClass = 'short' | 'medium' | 'long' | 'very long';

// Order, title line and length class of every document.
const catalogue: readonly (readonly [DevDocKey, string, LengthClass])[] = [
  ['README', '# Orvantelix development docs', 'medium'],
  ['IMPORTS', '# Orvantelix strategy imports', 'medium'],
  ['RULES_FILE_SPLITTING', '## Rule: File Splitting & Project Structure', 'medium'],
  ['RULES_NO_INIT_PY', '## Rule: No `__init__.py` Files', 'short'],
  ['BACKTEST_README', '# IDE backtest package', 'medium'],
  ['BACKTEST_ENGINE', '# Backtest engine (`backtest_engine.py`)', 'very long'],
  ['BACKTEST_MODULE', '# Backtest WebSocket module (`backtest_module.py`)', 'medium'],
  ['IDE_BACKTEST_RUNNER', '# IDE backtest runner (`ide_backtest_runner.py`)', 'short'],
  ['RUNTIME', '# Backtest runtime (`runtime.py`)', 'medium'],
  ['INPUTS_MODULE', '# IDE inputs module (`inputs_module.py`)', 'medium'],
  ['ACCOUNT_MODULE', '# Paper account module (`account_module.py`)', 'very long'],
  ['OHLCV_MODULE', '# IDE OHLCV module (`ohlcv_module.py`)', 'long'],
  ['INDICATOR_SERIES_MODULE', '# Chart indicator series (`indicator_series_module.py`)', 'long'],
  ['FUNDAMENTALS_MODULE', '# IDE fundamentals module (`fundamentals_module.py`)', 'very long'],
  ['FAMA_FRENCH_MODULE', '# IDE Fama-French factors module (`factors_module.py`)', 'long'],
  ['RUN_CONFIG_ZVS', '# Run configuration presets (`.zvs`)', 'long'],
];

const ruleDocs: readonly DevDocKey[] = ['RULES_FILE_SPLITTING', 'RULES_NO_INIT_PY'];

function lengthClass(length: number): LengthClass {
  if (length < 2000) return 'short';
  if (length <= 5000) return 'medium';
  if (length <= 10000) return 'long';
  return 'very long';
}

const fileText = (key: string) => readFileSync(new URL(`./${key}.md`, import.meta.url), 'utf8');
const textOf = (key: DevDocKey) => devDocs.find((doc) => doc.key === key)?.text ?? '';

describe('devDocs', () => {
  it('holds the sixteen documents in their fixed order', () => {
    expect(devDocs.map((doc) => doc.key)).toEqual(catalogue.map(([key]) => key));
    expect(devDocKeys).toEqual(catalogue.map(([key]) => key));
  });

  it('yields every file byte for byte, through the loader too', async () => {
    for (const doc of devDocs) expect(doc.text, doc.key).toBe(fileText(doc.key));
    expect(await loadDevDocs()).toBe(devDocs);
  });

  it('together holds about 120 thousand characters', () => {
    const total = devDocs.reduce((sum, doc) => sum + doc.text.length, 0);
    expect(total).toBeGreaterThan(100_000);
    expect(total).toBeLessThan(140_000);
  });

  describe.each(catalogue)('%s', (key, title, size) => {
    const text = textOf(key);
    const shape = docShape(text);

    it('opens with its title line', () => {
      expect(shape.lines[0]).toBe(title);
    });

    it('ends every line with CR LF, without a bare line feed or carriage return', () => {
      expect(text.endsWith('\r\n')).toBe(true);
      expect(text.replaceAll('\r\n', '')).not.toMatch(/[\r\n]/);
    });

    it(`is ${size}`, () => {
      expect(lengthClass(text.length)).toBe(size);
    });

    it('keeps the heading levels of its kind', () => {
      const [first, ...sections] = shape.headings;
      expect(first?.line).toBe(0);
      // The catalogue alone has no sections below its title.
      expect(sections.length > 0).toBe(key !== 'README');
      if (ruleDocs.includes(key)) {
        expect(first?.level).toBe(2);
        expect(sections.map((heading) => heading.level)).toEqual(sections.map(() => 3));
      } else {
        expect(first?.level).toBe(1);
        for (const heading of sections) expect([2, 3, 4], heading.text).toContain(heading.level);
        // A level is never skipped on the way down.
        sections.forEach((heading, index) => {
          const previous = index === 0 ? 1 : (sections[index - 1]?.level ?? 1);
          expect(heading.level - previous, heading.text).toBeLessThanOrEqual(1);
        });
      }
    });

    it('labels its code fences python, json, bash or text, and leaves only folder trees unlabelled', () => {
      for (const fence of shape.fences) {
        expect(fence.closed).toBe(true);
        if (fence.label === '') {
          const tree = fence.body.join('\n');
          expect(tree).toMatch(/[├└]── /);
          expect(tree).toContain('←');
        } else expect(['python', 'json', 'bash', 'text']).toContain(fence.label);
      }
    });

    it('writes GitHub tables: a header, a separator row and rows of the header width', () => {
      for (const table of shape.tables) {
        const [header, separator, ...rows] = table;
        expect(separator?.every((cell) => /^:?-{3,}:?$/.test(cell)), header?.join(' | ')).toBe(true);
        expect(rows.length).toBeGreaterThan(0);
        for (const row of rows) expect(row.length, row.join(' | ')).toBe(header?.length);
      }
    });

    it('refers to other documents by KEY.md, each one of the sixteen, links pointing at that same file', () => {
      for (const [, name] of text.matchAll(/\b([A-Z][A-Z0-9_]*)\.md\b/g)) expect(devDocKeys, name).toContain(name);
      for (const [, label, target] of text.matchAll(/\[([^\]]*\.md)\]\(([^)]*)\)/g)) expect(target).toBe(label);
    });
  });

  it('has the splitting rule name the other rule as the **NO_INIT_PY** rule', () => {
    expect(textOf('RULES_FILE_SPLITTING')).toContain('the **NO_INIT_PY** rule');
  });

  it('separates the sections of the two rule documents by --- lines', () => {
    for (const key of ruleDocs) {
      const lines = docShape(textOf(key)).lines;
      const sectionStarts = docShape(textOf(key))
        .headings.slice(2)
        .map((heading) => heading.line);
      for (const line of sectionStarts) expect(lines.slice(line - 3, line), `${key}:${line}`).toContain('---');
    }
  });
});
