import { describe, expect, it } from 'vitest';
import { markdownBlocks } from './markdownBlocks';

describe('markdownBlocks', () => {
  it.each([
    ['empty text', '', ['']],
    ['one paragraph', 'one\ntwo', ['one\ntwo']],
    ['paragraphs after blank lines', 'a\n\nb\n\n\nc\n', ['a\n\n', 'b\n\n\n', 'c\n']],
    [
      'a fence with blank lines inside',
      'a\n\n```py\nx = 1\n\ny = 2\n```\n\nb',
      ['a\n\n', '```py\nx = 1\n\ny = 2\n```\n\n', 'b'],
    ],
    ['an open fence keeps the rest', 'a\n\n```\nx\n\ny', ['a\n\n', '```\nx\n\ny']],
    [
      'a longer closing fence closes, a shorter one does not',
      '````\n```\n\nx\n`````\n\nb',
      ['````\n```\n\nx\n`````\n\n', 'b'],
    ],
    ['tilde fences are not closed by backticks', '~~~\n```\n\n~~~\n\nb', ['~~~\n```\n\n~~~\n\n', 'b']],
    ['an indented continuation stays with its item', '- a\n\n  more\n- b\n\nc', ['- a\n\n  more\n- b\n\n', 'c']],
    ['a table stays whole', '| a |\n|---|\n| 1 |\n\nafter', ['| a |\n|---|\n| 1 |\n\n', 'after']],
  ])('%s', (_name, text, blocks) => {
    expect(markdownBlocks(text)).toEqual(blocks);
    expect(markdownBlocks(text).join('')).toBe(text);
  });
});
