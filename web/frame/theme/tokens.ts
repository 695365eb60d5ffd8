/**
 * The style tokens of the interface: one custom property per entry, with its value in the dark
 * and in the light theme. This table is the only place the values live: the Tailwind plugin turns
 * it into the two `[data-theme]` blocks of the style sheet, and the Tailwind theme maps its
 * colours, radii, shadows and fonts onto the properties.
 *
 * Several names contain the word lime for historical reasons; their values are blue in both themes.
 */

export type Theme = 'dark' | 'light';

export const themes: readonly Theme[] = ['dark', 'light'];

export interface StyleToken {
  readonly name: `--${string}`;
  readonly dark: string;
  readonly light: string;
}

function token(name: `--${string}`, dark: string, light: string = dark): StyleToken {
  return { name, dark, light };
}

export const styleTokens: readonly StyleToken[] = [
  token('--color-lime', '#2196f3', '#1976d2'),
  token('--color-lime-hover', '#1e88e5', '#1565c0'),
  token('--color-lime-gradient', '#1976d2', '#1565c0'),
  token('--color-lime-text', '#ffffff', '#ffffff'),
  token('--color-bg-primary', '#0f172a', '#f8fafc'),
  token('--color-bg-secondary', '#0b1120', '#f1f5f9'),
  token('--color-bg-card', 'rgba(226, 232, 240, .05)', 'rgba(255, 255, 255, .85)'),
  token('--color-bg-elevated', 'rgba(226, 232, 240, .12)', 'rgba(255, 255, 255, .95)'),
  token('--color-bg-input', 'rgba(226, 232, 240, .08)', 'rgba(15, 23, 42, .05)'),
  token('--color-bg-hover', 'rgba(226, 232, 240, .1)', 'rgba(15, 23, 42, .06)'),
  token('--color-bg-overlay', 'rgba(10, 10, 10, .97)', 'rgba(255, 255, 255, .97)'),
  token('--color-bg-sidebar', '#0b1120', '#ffffff'),
  token('--color-text-primary', 'rgba(248, 248, 248, .95)', 'rgba(18, 18, 18, .95)'),
  token('--color-text-secondary', 'rgba(248, 248, 248, .7)', 'rgba(18, 18, 18, .65)'),
  token('--color-text-tertiary', 'rgba(248, 248, 248, .5)', 'rgba(18, 18, 18, .45)'),
  token('--color-border-subtle', 'rgba(255, 255, 255, .05)', 'rgba(0, 0, 0, .06)'),
  token('--color-border-standard', 'rgba(255, 255, 255, .06)', 'rgba(0, 0, 0, .08)'),
  token('--color-border-medium', 'rgba(255, 255, 255, .08)', 'rgba(0, 0, 0, .1)'),
  token('--color-border-strong', 'rgba(255, 255, 255, .15)', 'rgba(0, 0, 0, .18)'),
  token('--color-border-lime-subtle', 'rgba(33, 150, 243, .1)', 'rgba(25, 118, 210, .15)'),
  token('--color-border-lime-medium', 'rgba(33, 150, 243, .15)', 'rgba(25, 118, 210, .25)'),
  token('--color-border-lime-strong', 'rgba(33, 150, 243, .3)', 'rgba(25, 118, 210, .4)'),
  token('--color-bg-lime-subtle', 'rgba(33, 150, 243, .06)', 'rgba(25, 118, 210, .06)'),
  token('--color-bg-lime-medium', 'rgba(33, 150, 243, .08)', 'rgba(25, 118, 210, .1)'),
  token('--color-bg-lime-strong', 'rgba(33, 150, 243, .12)', 'rgba(25, 118, 210, .15)'),
  token('--color-error', '#ef4444', '#dc2626'),
  token('--color-warning', '#ffbd2e', '#d97706'),
  token('--color-success', '#28c840', '#16a34a'),
  token('--color-info', '#3b82f6', '#2563eb'),
  token('--color-error-bg', 'rgba(239, 68, 68, .08)', 'rgba(220, 38, 38, .06)'),
  token('--color-error-border', 'rgba(239, 68, 68, .15)', 'rgba(220, 38, 38, .15)'),
  token('--color-warning-bg', 'rgba(255, 189, 46, .08)', 'rgba(217, 119, 6, .06)'),
  token('--color-warning-border', 'rgba(255, 189, 46, .15)', 'rgba(217, 119, 6, .15)'),
  token('--color-success-bg', 'rgba(40, 200, 64, .08)', 'rgba(22, 163, 74, .06)'),
  token('--color-success-border', 'rgba(40, 200, 64, .15)', 'rgba(22, 163, 74, .15)'),
  token('--color-info-bg', 'rgba(59, 130, 246, .08)', 'rgba(37, 99, 235, .06)'),
  token('--color-info-border', 'rgba(59, 130, 246, .15)', 'rgba(37, 99, 235, .15)'),
  token(
    '--shadow-card',
    'inset 2px 4px 16px rgba(248, 248, 248, .06), 0px 8px 32px rgba(0, 0, 0, .2)',
    '0px 1px 3px rgba(0, 0, 0, .04), 0px 6px 24px rgba(0, 0, 0, .06)',
  ),
  token(
    '--shadow-card-light',
    'inset 1px 2px 12px rgba(248, 248, 248, .03), 0px 8px 28px rgba(0, 0, 0, .12)',
    '0px 1px 2px rgba(0, 0, 0, .03), 0px 4px 16px rgba(0, 0, 0, .04)',
  ),
  token(
    '--shadow-card-accent',
    'inset 2px 4px 16px rgba(33, 150, 243, .04), 0px 16px 48px rgba(0, 0, 0, .2)',
    '0px 2px 8px rgba(25, 118, 210, .08), 0px 12px 36px rgba(0, 0, 0, .06)',
  ),
  token(
    '--shadow-card-hover',
    'inset 2px 4px 16px rgba(248, 248, 248, .08), 0px 12px 40px rgba(0, 0, 0, .28)',
    '0px 2px 6px rgba(0, 0, 0, .06), 0px 12px 36px rgba(0, 0, 0, .1)',
  ),
  token('--shadow-btn-primary', '0 8px 24px rgba(33, 150, 243, .3)', '0 6px 20px rgba(25, 118, 210, .25)'),
  token(
    '--shadow-glow-lime',
    '0 0 8px rgba(33, 150, 243, .6), 0 0 16px rgba(33, 150, 243, .3)',
    '0 0 6px rgba(25, 118, 210, .4), 0 0 12px rgba(25, 118, 210, .2)',
  ),
  token(
    '--gradient-text',
    'linear-gradient(93deg, rgba(248, 248, 248, .9), rgba(248, 248, 248, .5))',
    'linear-gradient(93deg, rgba(18, 18, 18, .95), rgba(18, 18, 18, .55))',
  ),
  token(
    '--gradient-framework',
    'linear-gradient(124deg, rgba(248, 248, 248, .04) 0%, rgba(248, 248, 248, .01) 46.5%), ' +
      'linear-gradient(180deg, rgba(248, 248, 248, .03) 0%, rgba(248, 248, 248, 0) 100%)',
    'linear-gradient(124deg, rgba(255, 255, 255, .8) 0%, rgba(255, 255, 255, .4) 46.5%), ' +
      'linear-gradient(180deg, rgba(255, 255, 255, .6) 0%, rgba(255, 255, 255, .2) 100%)',
  ),
  token('--gradient-progress', 'linear-gradient(90deg, #2196f3, #64b5f6)', 'linear-gradient(90deg, #1976d2, #42a5f5)'),
  token('--blur-standard', 'blur(50px)'),
  token('--radius-sm', '4px'),
  token('--radius-md', '6px'),
  token('--radius-lg', '8px'),
  token('--radius-xl', '12px'),
  token('--radius-2xl', '14px'),
  token('--radius-3xl', '16px'),
  token('--radius-full', '100px'),
  token('--toggle-track-off', 'rgba(248, 248, 248, .1)', 'rgba(0, 0, 0, .12)'),
  token('--color-grid-line', 'rgba(248, 248, 248, .05)', 'rgba(0, 0, 0, .06)'),
  token('--color-menu-bar-bg', '#0F1013', '#f8fafc'),
  token('--font-body', '"IBM Plex Sans", sans-serif'),
  token('--font-display', '"IBM Plex Sans", sans-serif'),
  token('--color-trade-chip-border-long', 'rgb(5, 33, 56)'),
];

/** The custom properties of one theme, as a declaration block. */
export function tokenDeclarations(theme: Theme): Record<string, string> {
  return Object.fromEntries(styleTokens.map((t) => [t.name, t[theme]]));
}

/** `var(--name)` for a token of the table; an unknown name fails at build time, not silently. */
export function tokenVar(name: StyleToken['name']): string {
  if (!styleTokens.some((t) => t.name === name)) throw new Error(`Unknown style token ${name}`);
  return `var(${name})`;
}
