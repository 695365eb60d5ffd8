import { describe, expect, it, vi } from 'vitest';
import { provideAppMenuCommands, runAppMenuCommand } from './appMenuActions';

describe('app menu commands of the features', () => {
  it('runs the command registered for an action id; a later registration replaces it; others run nothing', () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    provideAppMenuCommands({ export_orvantelix: first, save_as: other });
    provideAppMenuCommands({ export_orvantelix: second });
    expect(runAppMenuCommand('export_orvantelix')).toBe(true);
    expect(runAppMenuCommand('import_orvantelix_py')).toBe(false);
    expect(runAppMenuCommand(undefined)).toBe(false);
    expect([first.mock.calls.length, second.mock.calls.length, other.mock.calls.length]).toEqual([0, 1, 0]);
  });
});
