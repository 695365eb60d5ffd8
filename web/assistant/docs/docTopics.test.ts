import { describe, expect, it } from 'vitest';
import { docTopics, documentationArticleIds, filterDocTopics, resultLineText, topicMatchesQuery } from './docTopics';

const allTopics = docTopics.flatMap((section) => section.items);
const shown = (query: string) =>
  filterDocTopics(docTopics, query).map((section) => [section.title, section.items.map((topic) => topic.title)]);

describe('docTopics', () => {
  it('holds two sections and seven distinct topics in table order, each with an article', () => {
    expect(docTopics.map((section) => [section.id, section.title])).toEqual([
      ['basics', 'Getting Started'],
      ['reference', 'Reference'],
    ]);
    expect(allTopics.map((topic) => topic.id)).toEqual([
      'fundamentals',
      'account',
      'lifecycle',
      'input-parameters',
      'ohlcv',
      'fama-french',
      'indicator-series',
    ]);
    expect([...documentationArticleIds].sort()).toEqual(allTopics.map((topic) => topic.id).sort());
  });
});

describe('search filter', () => {
  it.each([
    [
      'blank text lets every topic stay',
      '',
      [
        ['Getting Started', ['Fundamentals', 'Account', 'Life Cycle']],
        ['Reference', ['Input Parameters', 'OHLCV', 'Fama-French factors', 'Indicator series']],
      ],
    ],
    ['a searchContent entry, case folded', 'paperaccount', [['Getting Started', ['Account']]]],
    [
      'a word across title, summaries and entries',
      'bars',
      [
        ['Getting Started', ['Fundamentals', 'Account', 'Life Cycle']],
        ['Reference', ['OHLCV']],
      ],
    ],
    ['two neighbouring keywords with one space', 'intro overview', [['Getting Started', ['Fundamentals']]]],
    ['two keywords not neighbours', 'intro concepts', []],
    ['a summary fragment', 'yyyymm (not a list)', [['Reference', ['Fama-French factors']]]],
    ['no match', 'no such topic here', []],
  ])('%s', (_, query, expected) => {
    expect(shown(query)).toEqual(expected);
  });

  it('treats a missing keyword or content list as empty', () => {
    const bare = { id: 'bare', title: 'Bare', summary: 'Only a summary.' };
    expect(topicMatchesQuery(bare, 'bare only')).toBe(true);
    expect(topicMatchesQuery(bare, 'params')).toBe(false);
  });
});

describe('resultLineText', () => {
  it.each([
    [1, 'PaperAccount', '1 section for "PaperAccount".'],
    [4, '  Bars  ', '4 sections for "Bars".'],
    [0, 'zzz', '0 sections for "zzz".'],
  ])('%i matches of %j', (count, text, line) => {
    expect(resultLineText(count, text)).toBe(line);
  });
});
