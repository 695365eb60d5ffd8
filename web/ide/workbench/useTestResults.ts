// The workbench's view (code or test results) and the test results of each tab. Entries of deleted tabs go
// (a keystroke deletes none); with no active tab the view returns to the code.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { IdeTab } from '../../workspace';
import { pruneTestResults, withTestResult, type TestResultEntry, type TestResultsByTabId } from './workbenchRules';

export type WorkbenchView = 'code' | 'testResults';

export function useTestResults(tabs: readonly IdeTab[], activeTabId: string | null) {
  const [view, setView] = useState<WorkbenchView>('code');
  const [results, setResults] = useState<TestResultsByTabId>({});
  const resultsRef = useRef(results);
  resultsRef.current = results;

  const setEntry = useCallback((tabId: string, entry: TestResultEntry | null) => {
    setResults((current) => withTestResult(current, tabId, entry));
  }, []);
  const readResults = useCallback(() => resultsRef.current, []);

  useEffect(() => setResults((current) => pruneTestResults(current, tabs)), [tabs]);
  useEffect(() => {
    if (activeTabId === null) setView('code');
  }, [activeTabId]);

  return { view, setView, results, setEntry, readResults };
}
