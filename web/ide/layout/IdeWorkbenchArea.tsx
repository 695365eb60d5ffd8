import { isDesktopShell } from '../naming/shellChecks';
import { useOrvantelixIdeWorkspace } from '../workspace/OrvantelixIdeWorkspaceProvider';

/** What the workbench shows before the workspace is ready and while no file is active. */
export function workbenchStateText(ready: boolean, rootPath: string, desktop: boolean): string[] {
  if (!ready) return ['Loading workspace…'];
  if (rootPath.trim() !== '') return ['Open a file from the sidebar or use + to create a new file.'];
  return [
    'Pick a workspace folder to use the IDE.',
    desktop
      ? 'Open the Files sidebar and use the workspace folder control to link an empty folder (or load an existing project). Your files are mirrored there.'
      : 'In the desktop app, choose a workspace folder from the Files sidebar. The in-browser preview does not persist a workspace path.',
  ];
}

/** The workbench's place in the layout: its waiting and empty states, and the active file's name. */
export function IdeWorkbenchArea() {
  const { workspaceReady, workspaceRootPath, activeTab } = useOrvantelixIdeWorkspace();
  const lines =
    workspaceReady && activeTab
      ? [activeTab.title]
      : workbenchStateText(workspaceReady, workspaceRootPath, isDesktopShell());
  const [heading, ...rest] = lines;
  return (
    <section
      aria-label="Workbench"
      className="flex min-h-0 min-w-0 flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-sm text-text-secondary"
    >
      <p className={rest.length > 0 ? 'font-semibold text-text-primary' : undefined}>{heading}</p>
      {rest.map((line) => (
        <p key={line}>{line}</p>
      ))}
    </section>
  );
}
