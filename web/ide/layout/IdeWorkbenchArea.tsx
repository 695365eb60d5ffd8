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
