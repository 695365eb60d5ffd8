import { IdeLayout } from './layout/IdeLayout';
import { OrvantelixOutputPanelProvider } from './output/OutputPanelProvider';
import { OrvantelixRightSidebarProvider } from './output/RightSidebarProvider';

/** The strategy IDE's page: the output and right-sidebar states live only while the IDE is open. */
export function IdePage() {
  return (
    <OrvantelixOutputPanelProvider>
      <OrvantelixRightSidebarProvider>
        <IdeLayout />
      </OrvantelixRightSidebarProvider>
    </OrvantelixOutputPanelProvider>
  );
}
