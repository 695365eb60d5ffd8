import { MemoryRouter } from 'react-router';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore } from '../frame';
import { answerText, faqCategories, faqEntriesShown, parseAnswer, resultCountLine } from './faqModel';
import { SupportPage } from './SupportPage';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  openExternalUrl: vi.fn(),
}));

describe('the FAQ content', () => {
  it('holds 59 entries in seven categories, in order, with questions of their own', () => {
    expect(faqCategories.map(({ name, entries }) => [name, entries.length])).toEqual([
      ['Getting Started', 8],
      ['Trading Accounts', 7],
      ['Trade', 10],
      ['Orvantelix', 10],
      ['AutoTrading', 9],
      ['Sarnevolt', 11],
      ['Settings', 4],
    ]);
    const questions = faqCategories.flatMap(({ entries }) => entries.map((entry) => entry.question));
    expect(new Set(questions).size).toBe(59);
  });

  it('describes the system as built: no key-pair Add Account, two environments, Stop after the turn', () => {
    const all = faqCategories.flatMap(({ entries }) => entries.map((entry) => answerText(entry.answer))).join('\n');
    expect(all).not.toContain('Add Account');
    expect(all).toContain('Paper only');
    expect(all).not.toContain('paper and live and');
    expect(all).toContain('after the turn under way');
    expect(all).not.toContain('time added');
  });
});

describe('the text a search reads from an answer', () => {
  const cases: [string, string][] = [
    ['Plain text.', 'Plain text.'],
    ['Open **Trade** now.', 'Open  Trade  now.'],
    ['**Trade**', 'Trade'],
    ['First.\n\nSecond.', 'First. Second.'],
    ['- one\n- two **b**', 'one two  b'],
    ['1. only', 'only'],
    ['Use `fig.show()` and _not_ more', 'Use  fig.show()  and  not  more'],
  ];
  it.each(cases)('%j gives %j', (markup, text) => expect(answerText(parseAnswer(markup))).toBe(text));
});

describe('the entries shown', () => {
  const questions = (search: string) => faqEntriesShown(search, 'Settings').map((entry) => entry.question);
  it('without a search (blank text too): the category in order, without topics', () => {
    for (const search of ['', '   ']) {
      const shown = faqEntriesShown(search, 'Settings');
      expect(shown).toHaveLength(4);
      expect(shown.every((entry) => entry.topic === undefined)).toBe(true);
    }
  });
  it('ignores letter case, keeps blanks, walks the categories in order', () => {
    expect(questions('SARNEVOLT')).toEqual(questions('sarnevolt'));
    const topics = faqEntriesShown('sarnevolt', 'Settings').map((entry) => entry.topic);
    expect(topics).toEqual([...topics].sort((a, b) => order(a) - order(b)));
    expect(topics).toContain('Getting Started');
    expect(questions('compile ').length).toBeLessThan(questions('compile').length);
  });
  it('finds answers alone, and not across a seam with one blank', () => {
    expect(questions('figures are captured')).toEqual(['How do I read Output and charts, and resize the panel?']);
    // "Press **ACTIVATE** on another row" gathers as "Press  ACTIVATE  on another row".
    expect(questions('press activate on')).toEqual([]);
    expect(questions('press  activate  on')).toEqual(['What does ACTIVE mean, and how do I switch accounts?']);
  });
  it('writes the count line in the singular for one result', () => {
    expect(resultCountLine(1, 'x ')).toBe('Found 1 result for "x "');
    expect(resultCountLine(3, 'Y')).toBe('Found 3 results for "Y"');
  });
  const order = (name: string | undefined) => faqCategories.findIndex((category) => category.name === name);
});

function showSupport(signedIn: boolean | undefined) {
  // Undecided is the state before the stored session has been read.
  useAppStore.setState({ isAuthenticated: signedIn });
  return render(
    <MemoryRouter initialEntries={['/support']}>
      <SupportPage />
    </MemoryRouter>,
  );
}
const expanded = () => screen.getAllByRole('button', { expanded: true }).map((button) => button.textContent);
const search = (text: string) =>
  fireEvent.change(screen.getByPlaceholderText('Search FAQs...'), { target: { value: text } });

describe('the support page', () => {
  afterEach(() => {
    cleanup();
    useAppStore.setState({ isAuthenticated: undefined });
  });

  it('shows the breadcrumb only while not signed in', () => {
    const view = showSupport(undefined);
    const crumb = screen.getByRole('navigation', { name: 'Breadcrumb' });
    expect(within(crumb).getByRole('link', { name: 'Sign in' }).getAttribute('href')).toBe('/');
    view.unmount();
    showSupport(true);
    expect(screen.queryByRole('navigation', { name: 'Breadcrumb' })).toBeNull();
  });

  it('keeps the open position across searches and opens a category at its first entry', () => {
    showSupport(true);
    expect(expanded()).toEqual(['How do I create a Orvantelix account?']);
    fireEvent.click(screen.getByRole('button', { name: 'Sarnevolt' }));
    fireEvent.click(screen.getByText('How is Sarnevolt different from AutoTrading?'));
    search('sarnevolt');
    const results = faqEntriesShown('sarnevolt', 'Sarnevolt');
    expect(screen.getByText(resultCountLine(results.length, 'sarnevolt'))).toBeTruthy();
    expect(expanded()).toEqual([expect.stringContaining(results[2]!.question)]);
    search(' qqq ');
    expect(screen.getByText('No FAQs found matching " qqq "')).toBeTruthy();
    search('Who operates');
    expect(screen.queryAllByRole('button', { expanded: true })).toEqual([]);
    search('');
    expect(screen.getByRole('heading', { name: 'Sarnevolt' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(expanded()).toEqual(['What is Settings for, and how is it different from Trading Accounts?']);
    fireEvent.click(screen.getByText('What is Settings for, and how is it different from Trading Accounts?'));
    expect(screen.queryAllByRole('button', { expanded: true })).toEqual([]);
  });

  it('opens the e-mail card link once through the opener, and sends no request', () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    showSupport(false);
    fireEvent.click(screen.getByRole('tab', { name: 'Contact Us' }));
    fireEvent.click(screen.getByText(frame.supportEmail));
    expect(frame.openExternalUrl).toHaveBeenCalledTimes(1);
    expect(frame.openExternalUrl).toHaveBeenCalledWith(`mailto:${frame.supportEmail}`);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
