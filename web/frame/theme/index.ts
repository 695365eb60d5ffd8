export { ThemeProvider, colorModeKey, isTheme, memoryColorModeStore } from './ThemeProvider';
export type { ColorModeStore, ThemeProviderProps } from './ThemeProvider';
export { ThemeContext, useTheme, fallbackThemeContext } from './ThemeContext';
export type { ThemeContextValue } from './ThemeContext';
export { systemColorScheme } from './systemColorScheme';
export { reportThemeToShell } from './nativeTheme';
export { styleTokens, themes, tokenDeclarations, tokenVar } from './tokens';
export type { StyleToken, Theme } from './tokens';
