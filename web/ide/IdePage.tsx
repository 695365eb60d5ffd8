import { useMemo, type ReactNode } from 'react';
import { IdeEditorServicesProvider, type IdeEditorServices } from './editor/editorServices';
import { IdeLayout, type IdePageParts } from './layout/IdeLayout';
import { OrvantelixOutputPanelProvider, useOrvantelixOutputPanel } from './output/OutputPanelProvider';
import { OrvantelixRightSidebarProvider } from '../workspace';
import { OrvantelixIdePackagesProvider, useOrvantelixIdePackages } from './packages/OrvantelixIdePackagesProvider';

const noModules = {};

/** Gives the editor the page's output panel, the installed package names and the completion index. */
function EditorServicesBinding({ children }: { children?: ReactNode }) {
  const { appendOutputLine, clearOutput } = useOrvantelixOutputPanel();
  const { packages, completionModules } = useOrvantelixIdePackages();
  const packageNames = useMemo(() => packages.map((pkg) => pkg.name), [packages]);
  const services = useMemo<IdeEditorServices>(
    () => ({
      output: { appendOutputLine, clearOutput },
      packageNames,
      completionModules: completionModules ?? noModules,
    }),
    [appendOutputLine, clearOutput, packageNames, completionModules],
  );
  return <IdeEditorServicesProvider value={services}>{children}</IdeEditorServicesProvider>;
}

/** The strategy IDE's page: the output, right-sidebar and package states live only while the IDE is open. */
export function IdePage({ parts }: { parts?: IdePageParts }) {
  return (
    <OrvantelixOutputPanelProvider>
      <OrvantelixIdePackagesProvider>
        <EditorServicesBinding>
          <OrvantelixRightSidebarProvider>
            <IdeLayout parts={parts} />
          </OrvantelixRightSidebarProvider>
        </EditorServicesBinding>
      </OrvantelixIdePackagesProvider>
    </OrvantelixOutputPanelProvider>
  );
}
