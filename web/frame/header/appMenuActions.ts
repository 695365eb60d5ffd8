// Commands of the app menu that a feature carries out (the IDE's export, import and save-as); the composition
// root fills them in, the menu table itself names only the action ids.

type MenuCommand = () => unknown;

const commands = new Map<string, MenuCommand>();

/** Registers the features' commands by action id; a later registration of an id replaces the earlier. */
export function provideAppMenuCommands(byAction: Readonly<Record<string, MenuCommand>>): void {
  for (const [action, command] of Object.entries(byAction)) commands.set(action, command);
}

/** Runs the feature command of an action id; false when there is none. */
export function runAppMenuCommand(action: string | undefined): boolean {
  const command = action === undefined ? undefined : commands.get(action);
  if (command === undefined) return false;
  void command();
  return true;
}
