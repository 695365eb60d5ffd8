import { describe, expect, it } from 'vitest';
import { menuPanelPosition, visibleMenus } from './appMenus';

describe('app menus', () => {
  it('shows every menu signed in and only Help otherwise', () => {
    expect(visibleMenus(true).map(([title]) => title)).toEqual(['File', 'Help', 'Account']);
    for (const state of [false, undefined]) {
      const menus = visibleMenus(state);
      expect(menus.map(([title]) => title)).toEqual(['Help']);
      expect(menus[0]?.[1].filter((item) => !item.divider).map((item) => item.label)).toEqual([
        'Support & FAQ',
        'Documentation',
        'Check for Updates...',
        'About',
      ]);
    }
  });

  it.each([
    [{ left: 40, bottom: 52 }, 1200, { left: 40, top: 56 }],
    [{ left: 500, bottom: 52 }, 600, { left: 372, top: 56 }],
    [{ left: 500, bottom: 52 }, 200, { left: 8, top: 56 }],
    [{ left: -20, bottom: 10 }, 1200, { left: 8, top: 14 }],
    [null, 1200, { left: 8, top: 4 }],
  ])('places a panel anchored at %j in a %d px window at %j', (anchor, width, expected) => {
    expect(menuPanelPosition(anchor, width)).toEqual(expected);
  });
});
