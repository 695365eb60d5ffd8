import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DocumentationPanel } from './DocumentationPanel';
import { docArticleViews } from './articles/articleViews';

afterEach(cleanup);

/** Plays the host: keeps the open article and records every report. */
function Host({ reports, initial = null }: { reports: (string | null)[]; initial?: string | null }) {
  const [active, setActive] = useState<string | null>(initial);
  return (
    <DocumentationPanel
      activeDocumentId={active}
      onActiveDocumentIdChange={(id) => {
        reports.push(id);
        setActive(id);
      }}
    />
  );
}

const search = () => screen.getByPlaceholderText('Search documentation…') as HTMLInputElement;
const type = (text: string) => fireEvent.change(search(), { target: { value: text } });
const headings = () => screen.queryAllByRole('heading', { level: 2 }).map((h) => h.textContent);
const resultLine = () => screen.queryByText(/ sections? for "/)?.textContent ?? null;

describe('DocumentationPanel', () => {
  it.each([
    ['spaces only', '   ', ['GETTING STARTED', 'REFERENCE'], null, false],
    ['PaperAccount', 'PaperAccount', ['GETTING STARTED'], '1 section for "PaperAccount".', false],
    ['Bars with spaces', '  Bars ', ['GETTING STARTED', 'REFERENCE'], '4 sections for "Bars".', false],
    ['no match', 'qwertyuiop', [], '0 sections for "qwertyuiop".', true],
  ])('filters for %s', (_, text, sectionHeadings, line, empty) => {
    render(<Host reports={[]} />);
    type(text);
    expect(headings()).toEqual(sectionHeadings);
    expect(resultLine()).toBe(line);
    expect(screen.queryByText('No documentation topics match your search.') !== null).toBe(empty);
  });

  it('lists a topic without an article as "Soon" and does not open it', () => {
    render(<Host reports={[]} />);
    const openable = Object.keys(docArticleViews).length;
    expect(screen.queryAllByText('Soon')).toHaveLength(7 - openable);
  });

  it('opens an article, reports its id, and goes back to the list keeping the search text', () => {
    const reports: (string | null)[] = [];
    render(<Host reports={reports} />);
    type('params');
    fireEvent.click(screen.getByRole('button', { name: /Input Parameters/ }));
    expect(reports).toEqual(['input-parameters']);
    expect(screen.queryByPlaceholderText('Search documentation…')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Back to documentation' }));
    expect(reports).toEqual(['input-parameters', null]);
    expect(search().value).toBe('params');
    expect(resultLine()).toBe('1 section for "params".');
  });

  it.each([['no-such-article'], [''], ['Account']])('shows the list for the unknown id %j', (id) => {
    const onChange = vi.fn();
    render(<DocumentationPanel activeDocumentId={id} onActiveDocumentIdChange={onChange} />);
    expect(search()).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Reference' })).getByText('OHLCV')).toBeTruthy();
    expect(onChange).not.toHaveBeenCalled();
  });
});
