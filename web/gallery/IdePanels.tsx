import { useEffect } from 'react';
import { Button } from '../frame';
import {
  defaultRunChannelDeps,
  IdeBottomPanel,
  OrvantelixOutputPanelProvider,
  runScriptFlow,
  runScriptSocket,
  useOrvantelixOutputPanel,
  type IdeOutputPanel,
} from '../ide';

declare global {
  interface Window {
    /** The output state of the gallery's IDE panels, driven by the browser tests. */
    galleryIdeOutput?: IdeOutputPanel;
    /** Runs a script on the engine's run channel at the given address into the output, as the Run button does. */
    galleryRunScript?(code: string, socketUrl: string): Promise<void>;
  }
}

const darkFigure = {
  data: [{ type: 'scatter', x: [1, 2, 3, 4], y: [3, 1, 4, 1] }],
  layout: { title: { text: 'Equity' }, paper_bgcolor: '#111111', plot_bgcolor: '#222222' },
};

function Panels() {
  const output = useOrvantelixOutputPanel();
  useEffect(() => {
    window.galleryIdeOutput = output;
    window.galleryRunScript = (code, socketUrl) =>
      runScriptFlow({
        code,
        modules: null,
        output,
        run: (text, options) =>
          runScriptSocket(text, options, { ...defaultRunChannelDeps, socketUrl: () => Promise.resolve(socketUrl) }),
      });
  }, [output]);
  const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i + 1}`).join('\n');
  return (
    <>
      <div style={{ display: 'flex', gap: 8 }}>
        <Button size="sm" variant="secondary" onClick={() => output.appendOutputLine('Hello from the strategy.')}>
          Append line
        </Button>
        <Button size="sm" variant="secondary" onClick={() => output.appendOutputLine(lines(500))}>
          Append 500 lines
        </Button>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => output.appendOutputLine('Traceback: boom', { variant: 'error' })}
        >
          Append error
        </Button>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => output.appendOutputPlot({ kind: 'plotly', figure: darkFigure })}
        >
          Append plotly figure
        </Button>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => output.setBacktestProgress({ phase: 'single', current: 120, total: 480 })}
        >
          Show progress
        </Button>
      </div>
      {/* The IDE layout gives the panel its height when expanded; collapsed, it takes its header's. */}
      <div data-testid="ide-bottom-panel" style={{ height: output.isCollapsed ? 'auto' : 360, width: 720 }}>
        <IdeBottomPanel />
      </div>
    </>
  );
}

/** The IDE's output panel with its log list, in a box of the size the IDE layout would give it. */
export function IdePanels() {
  return (
    <OrvantelixOutputPanelProvider>
      <Panels />
    </OrvantelixOutputPanelProvider>
  );
}
