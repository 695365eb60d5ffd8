/**
 * Tailwind's view of the style tokens: the plugin writes the two theme blocks of custom properties
 * into the base layer, and the theme extension maps colour, radius, shadow, gradient and font
 * utilities onto those properties, so that `bg-bg-card` or `rounded-sm` follow the active theme.
 */
import plugin from 'tailwindcss/plugin';
import { tokenDeclarations, tokenVar, themes } from './tokens';

export const tokenPlugin = plugin(({ addBase, addUtilities }) => {
  for (const theme of themes) addBase({ [`[data-theme="${theme}"]`]: tokenDeclarations(theme) });
  addUtilities({ '.backdrop-blur-standard': { backdropFilter: tokenVar('--blur-standard') } });
});

const v = tokenVar;

export const tokenThemeExtension = {
  colors: {
    lime: {
      DEFAULT: v('--color-lime'),
      hover: v('--color-lime-hover'),
      gradient: v('--color-lime-gradient'),
      text: v('--color-lime-text'),
    },
    bg: {
      primary: v('--color-bg-primary'),
      secondary: v('--color-bg-secondary'),
      card: v('--color-bg-card'),
      elevated: v('--color-bg-elevated'),
      input: v('--color-bg-input'),
      hover: v('--color-bg-hover'),
      overlay: v('--color-bg-overlay'),
      sidebar: v('--color-bg-sidebar'),
      'lime-subtle': v('--color-bg-lime-subtle'),
      'lime-medium': v('--color-bg-lime-medium'),
      'lime-strong': v('--color-bg-lime-strong'),
    },
    text: {
      primary: v('--color-text-primary'),
      secondary: v('--color-text-secondary'),
      tertiary: v('--color-text-tertiary'),
    },
    border: {
      subtle: v('--color-border-subtle'),
      standard: v('--color-border-standard'),
      medium: v('--color-border-medium'),
      strong: v('--color-border-strong'),
      'lime-subtle': v('--color-border-lime-subtle'),
      'lime-medium': v('--color-border-lime-medium'),
      'lime-strong': v('--color-border-lime-strong'),
    },
    error: { DEFAULT: v('--color-error'), bg: v('--color-error-bg'), border: v('--color-error-border') },
    warning: { DEFAULT: v('--color-warning'), bg: v('--color-warning-bg'), border: v('--color-warning-border') },
    success: { DEFAULT: v('--color-success'), bg: v('--color-success-bg'), border: v('--color-success-border') },
    info: { DEFAULT: v('--color-info'), bg: v('--color-info-bg'), border: v('--color-info-border') },
    'grid-line': v('--color-grid-line'),
    'menu-bar-bg': v('--color-menu-bar-bg'),
    'toggle-track-off': v('--toggle-track-off'),
    'trade-chip-border-long': v('--color-trade-chip-border-long'),
  },
  borderRadius: {
    sm: v('--radius-sm'),
    md: v('--radius-md'),
    lg: v('--radius-lg'),
    xl: v('--radius-xl'),
    '2xl': v('--radius-2xl'),
    '3xl': v('--radius-3xl'),
    full: v('--radius-full'),
  },
  boxShadow: {
    card: v('--shadow-card'),
    'card-light': v('--shadow-card-light'),
    'card-accent': v('--shadow-card-accent'),
    'card-hover': v('--shadow-card-hover'),
    'btn-primary': v('--shadow-btn-primary'),
    'glow-lime': v('--shadow-glow-lime'),
  },
  backgroundImage: {
    'gradient-text': v('--gradient-text'),
    'gradient-framework': v('--gradient-framework'),
    'gradient-progress': v('--gradient-progress'),
  },
  fontFamily: {
    body: v('--font-body'),
    display: v('--font-display'),
  },
  keyframes: {
    'fade-in': { from: { opacity: '0' }, to: { opacity: '1' } },
    'modal-rise': {
      from: { opacity: '0', transform: 'translateY(12px) scale(0.98)' },
      to: { opacity: '1', transform: 'translateY(0) scale(1)' },
    },
    'menu-drop': { from: { opacity: '0', transform: 'translateY(-4px)' }, to: { opacity: '1', transform: 'none' } },
    'menu-rise': { from: { opacity: '0', transform: 'translateY(4px)' }, to: { opacity: '1', transform: 'none' } },
    'line-slide': { from: { transform: 'translateX(-100%)' }, to: { transform: 'translateX(250%)' } },
    'dot-pulse': {
      '0%, 100%': { opacity: '0.25', transform: 'scale(0.75)' },
      '40%': { opacity: '1', transform: 'scale(1)' },
    },
    'dot-bounce': {
      '0%, 80%, 100%': { opacity: '0.3', transform: 'scale(0)' },
      '40%': { opacity: '1', transform: 'scale(1)' },
    },
    'disc-pulse': {
      '0%': { opacity: '1', transform: 'scale(1)' },
      '100%': { opacity: '0', transform: 'scale(0.4)' },
    },
  },
  animation: {
    'fade-in': 'fade-in 0.2s ease-out',
    'modal-rise': 'modal-rise 0.25s ease-out',
    'menu-drop': 'menu-drop 0.15s ease-out',
    'menu-rise': 'menu-rise 0.15s ease-out',
    'button-spin': 'spin 0.6s linear infinite',
    'loader-spin': 'spin 0.75s linear infinite',
    'line-slide': 'line-slide 1.2s ease-in-out infinite',
    'dot-pulse': 'dot-pulse 1.2s ease-in-out infinite',
    'dot-bounce': 'dot-bounce 1.4s ease-in-out infinite both',
    'disc-pulse': 'disc-pulse 1.5s ease-out infinite',
  },
};
