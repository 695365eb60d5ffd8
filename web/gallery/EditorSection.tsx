// The IDE's Python editor on the gallery page: the workspace stored in browser storage (as outside the desktop
// shell), the editor of its active file with the controls the workbench would give it, and the output lines
// the editor writes.

import { useMemo, useRef, useState, type CSSProperties } from 'react';
import { Button, Checkbox, Input } from '../frame';
import {
  IdeCodeEditor,
  IdeEditorServicesProvider,
  type IdeCodeEditorHandle,
  type IdeEditorServices,
  type OutputLineVariant,
} from '../ide';
import { OrvantelixIdeWorkspaceProvider, useOrvantelixIdeWorkspace } from '../workspace';

const row: CSSProperties = { display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'end' };

/** "0, 2, 2.5" to [0, 2, 2.5]; what is not a number stays, so the editor's own checks are what is shown. */
const numbersOf = (text: string) =>
  text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map(Number);

function EditorDemo() {
  const workspace = useOrvantelixIdeWorkspace();
  const editor = useRef<IdeCodeEditorHandle>(null);
  const [output, setOutput] = useState<{ text: string; variant: OutputLineVariant }[]>([]);
  const [enabled, setEnabled] = useState(true);
  const [breakpointText, setBreakpointText] = useState('');
  const [pausedText, setPausedText] = useState('');
  const [toggled, setToggled] = useState<number[]>([]);

  const services = useMemo<IdeEditorServices>(
    () => ({
      output: {
        appendOutputLine: (text, options) =>
          setOutput((lines) => [...lines, { text, variant: options?.variant ?? 'default' }]),
        clearOutput: () => setOutput([]),
      },
      packageNames: [],
      completionModules: {},
    }),
    [],
  );
  const breakpoints = numbersOf(breakpointText);
  const onToggleBreakpoint = (line1: number) => {
    setToggled((calls) => [...calls, line1]);
    const next = breakpoints.includes(line1) ? breakpoints.filter((n) => n !== line1) : [...breakpoints, line1];
    setBreakpointText(next.join(', '));
  };
  const paused = pausedText.trim() === '' ? null : Number(pausedText);
  const tab = workspace.activeTab;

  return (
    <IdeEditorServicesProvider value={services}>
      <div style={row}>
        <Button size="sm" variant="secondary" onClick={() => void editor.current?.formatDocument()}>
          Format Document
        </Button>
        <Button size="sm" variant="secondary" onClick={() => editor.current?.find()}>
          Find
        </Button>
        <Button size="sm" variant="secondary" onClick={() => editor.current?.replace()}>
          Replace
        </Button>
        <Button size="sm" variant="secondary" onClick={() => editor.current?.undo()}>
          Undo
        </Button>
        <Checkbox label="Breakpoints enabled" checked={enabled} onChange={setEnabled} />
        <Input label="Breakpoint lines" value={breakpointText} onChange={(event) => setBreakpointText(event.target.value)} />
        <Input label="Paused line" value={pausedText} onChange={(event) => setPausedText(event.target.value)} />
      </div>
      <div style={row}>
        <span data-testid="editor-active-file">{tab?.title ?? 'No file'}</span>
        <span data-testid="editor-toggled">{toggled.join(' ')}</span>
      </div>
      <div style={{ height: 320, border: '1px solid var(--color-border-standard)' }}>
        {tab === undefined ? null : (
          <IdeCodeEditor
            key={tab.tabId}
            ref={(handle) => {
              editor.current = handle;
              // The browser tests read the editor through its handle.
              (window as unknown as { galleryEditor?: IdeCodeEditorHandle | null }).galleryEditor = handle;
            }}
            tabId={tab.tabId}
            value={tab.content}
            onChange={(text) => workspace.updateTabContent(tab.tabId, text)}
            shouldFocusOnRestore
            debugBreakpointConfig={{ enabled, breakpoints, pausedLine: paused, onToggleBreakpoint }}
          />
        )}
      </div>
      <ul aria-label="Editor output" style={{ fontFamily: 'monospace', fontSize: 12 }}>
        {output.map((line, i) => (
          <li key={i} data-variant={line.variant}>
            {line.text}
          </li>
        ))}
      </ul>
    </IdeEditorServicesProvider>
  );
}

export function EditorSection() {
  return (
    <OrvantelixIdeWorkspaceProvider>
      <EditorDemo />
    </OrvantelixIdeWorkspaceProvider>
  );
}
