// The IDE's find/replace panel: a React component rendered into the editor's top panel, driving the search
// package's query and commands, with a count of the matches refreshed while it is open.

import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  openSearchPanel,
  replaceAll,
  replaceNext,
  SearchQuery,
  searchPanelOpen,
  selectMatches,
  setSearchQuery,
} from '@codemirror/search';
import { runScopeHandlers, type EditorView, type Panel, type ViewUpdate } from '@codemirror/view';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import { CloseIcon } from '../../frame';
import {
  computeSearchStatistics,
  sameStatistics,
  SEARCH_STATISTICS_REFRESH_MS,
  searchStatisticsText,
  type SearchStatistics,
} from './searchStatistics';

export const SEARCH_PANEL_SELECTOR = '.cm-panel.cm-search';

interface Controls {
  search: string;
  replace: string;
  caseSensitive: boolean;
  regexp: boolean;
  wholeWord: boolean;
}

const controlsOf = (query: SearchQuery): Controls => ({
  search: query.search,
  replace: query.replace,
  caseSensitive: query.caseSensitive,
  regexp: query.regexp,
  wholeWord: query.wholeWord,
});

const queryOf = (controls: Controls) => new SearchQuery({ ...controls, literal: false });

type UpdateListener = (update: ViewUpdate) => void;

export interface IdeSearchPanelUIProps {
  view: EditorView;
  /** Hands every editor update to the panel; answers the unsubscribe. */
  subscribe(listener: UpdateListener): () => void;
}

export function IdeSearchPanelUI({ view, subscribe }: IdeSearchPanelUIProps) {
  const phrase = (text: string) => view.state.phrase(text);
  const [controls, setControls] = useState<Controls>(() => controlsOf(getSearchQuery(view.state)));
  const controlsRef = useRef(controls);
  controlsRef.current = controls;
  const [statistics, setStatistics] = useState<SearchStatistics>({ kind: 'empty' });
  const findField = useRef<HTMLInputElement>(null);

  const refresh = useCallback(() => {
    const next = computeSearchStatistics(view.state, getSearchQuery(view.state));
    setStatistics((previous) => (sameStatistics(previous, next) ? previous : next));
  }, [view]);

  useLayoutEffect(() => {
    findField.current?.focus();
    findField.current?.select();
  }, []);

  // After each commit (the controls changed), and on a timer while the panel is open.
  useEffect(refresh);
  useEffect(() => {
    const timer = window.setInterval(refresh, SEARCH_STATISTICS_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [refresh]);

  // A query set elsewhere (the standard commands take the selected text) is copied into the controls.
  useEffect(
    () =>
      subscribe((update) => {
        for (const transaction of update.transactions) {
          for (const effect of transaction.effects) {
            if (effect.is(setSearchQuery) && !effect.value.eq(queryOf(controlsRef.current))) {
              setControls(controlsOf(effect.value));
            }
          }
        }
      }),
    [subscribe],
  );

  const commit = (next: Controls) => {
    setControls(next);
    const query = queryOf(next);
    if (!query.eq(getSearchQuery(view.state))) view.dispatch({ effects: setSearchQuery.of(query) });
  };
  const change = (part: Partial<Controls>) => commit({ ...controlsRef.current, ...part });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (runScopeHandlers(view, event.nativeEvent, 'search-panel')) {
      event.preventDefault();
      return;
    }
    if (event.key !== 'Enter') return;
    const name = (event.target as HTMLInputElement).name;
    if (name === 'search') {
      event.preventDefault();
      (event.shiftKey ? findPrevious : findNext)(view);
    } else if (name === 'replace') {
      event.preventDefault();
      replaceNext(view);
    }
  };

  const readOnly = view.state.readOnly;
  const statisticsText = searchStatisticsText(statistics, phrase);
  const field = 'cm-textfield cm-ide-search-field';
  return (
    <div className="cm-ide-search" onKeyDown={onKeyDown}>
      <button
        type="button"
        name="close"
        className="cm-ide-search-close"
        aria-label={phrase('close')}
        title="Close"
        onClick={() => closeSearchPanel(view)}
      >
        <CloseIcon />
      </button>
      <div className="cm-ide-search-row">
        <label className="cm-ide-search-label">{phrase('Find')}</label>
        <input
          ref={findField}
          className={field}
          name="search"
          placeholder={phrase('Find')}
          aria-label={phrase('Find')}
          autoComplete="off"
          spellCheck={false}
          value={controls.search}
          onChange={(event) => change({ search: event.target.value })}
          onKeyUp={(event) => change({ search: event.currentTarget.value })}
        />
        <button type="button" className="cm-button" name="prev" onClick={() => findPrevious(view)}>
          {phrase('previous')}
        </button>
        <button type="button" className="cm-button" name="next" onClick={() => findNext(view)}>
          {phrase('next')}
        </button>
        <button type="button" className="cm-button" name="select" onClick={() => selectMatches(view)}>
          {phrase('all')}
        </button>
      </div>
      <div className="cm-ide-search-row">
        {(
          [
            ['caseSensitive', 'match case'],
            ['regexp', 'regexp'],
            ['wholeWord', 'by word'],
          ] as const
        ).map(([key, label]) => (
          <label key={key} className="cm-ide-search-check">
            <input
              type="checkbox"
              name={key === 'caseSensitive' ? 'case' : key === 'wholeWord' ? 'word' : 're'}
              checked={controls[key]}
              onChange={(event) => change({ [key]: event.target.checked })}
            />
            {phrase(label)}
          </label>
        ))}
      </div>
      {readOnly ? null : (
        <div className="cm-ide-search-row">
          <label className="cm-ide-search-label">{phrase('Replace')}</label>
          <input
            className={field}
            name="replace"
            placeholder={phrase('Replace')}
            aria-label={phrase('Replace')}
            autoComplete="off"
            spellCheck={false}
            value={controls.replace}
            onChange={(event) => change({ replace: event.target.value })}
            onKeyUp={(event) => change({ replace: event.currentTarget.value })}
          />
          <button type="button" className="cm-button" name="replace" onClick={() => replaceNext(view)}>
            {phrase('replace')}
          </button>
          <button type="button" className="cm-button" name="replaceAll" onClick={() => replaceAll(view)}>
            {phrase('replace all')}
          </button>
        </div>
      )}
      {statisticsText === null ? null : (
        <div className="cm-ide-search-stats" role="status">
          {statisticsText}
        </div>
      )}
    </div>
  );
}

/** The panel the search configuration creates: the component above in a div of the editor's top panels. */
export function createIdeSearchPanel(view: EditorView): Panel {
  const dom = document.createElement('div');
  dom.className = 'cm-panel cm-search';
  const listeners = new Set<UpdateListener>();
  const subscribe = (listener: UpdateListener) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  const root = createRoot(dom);
  return {
    dom,
    top: true,
    mount() {
      root.render(<IdeSearchPanelUI view={view} subscribe={subscribe} />);
    },
    update(update) {
      for (const listener of listeners) listener(update);
    },
    destroy() {
      listeners.clear();
      // The panel may close inside another root's commit (the editor unmounting); unmount after it.
      queueMicrotask(() => root.unmount());
    },
  };
}

/** Focuses and selects a field of the open panel; the panel renders on its own, so the lookup is retried on two frames. */
function focusPanelField(view: EditorView, name: 'search' | 'replace', triesLeft = 2) {
  const field = view.dom.querySelector<HTMLInputElement>(`${SEARCH_PANEL_SELECTOR} input[name="${name}"]`);
  if (field !== null) {
    field.focus();
    field.select();
  } else if (triesLeft > 0) {
    requestAnimationFrame(() => focusPanelField(view, name, triesLeft - 1));
  }
}

/** Focuses the editor, opens the panel and puts the focus into its Replace field. */
export function openReplacePanel(view: EditorView): boolean {
  view.focus();
  openSearchPanel(view);
  focusPanelField(view, 'replace');
  return true;
}

/**
 * Focuses the editor and opens the panel with the standard command; when the panel was open already (the
 * command then leaves the focus in the text), the focus goes back into the Find field.
 */
export function openFindPanel(view: EditorView): boolean {
  const wasOpen = searchPanelOpen(view.state);
  view.focus();
  openSearchPanel(view);
  if (wasOpen) focusPanelField(view, 'search');
  return true;
}
