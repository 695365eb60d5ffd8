import type { Config } from 'tailwindcss';
import defaultTheme from 'tailwindcss/defaultTheme';
import { tokenPlugin, tokenThemeExtension } from './frame/theme/tailwindTheme';

export default {
  content: ['./index.html', './{frame,workspace,ide,markets,forward,assistant,account}/**/*.{ts,tsx}'],
  theme: {
    extend: {
      ...tokenThemeExtension,
      fontFamily: {
        ...tokenThemeExtension.fontFamily,
        sans: ['"IBM Plex Sans"', ...defaultTheme.fontFamily.sans],
        mono: ['"Fira Code Variable"', ...defaultTheme.fontFamily.mono],
      },
    },
  },
  plugins: [tokenPlugin],
} satisfies Config;
