// Every test and bench page of the gallery starts alike: strict mode and the theme, in a colour mode of its own.
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { memoryColorModeStore, ThemeProvider, type Theme } from '../frame';

export function mountGalleryPage(page: ReactNode, colorMode: Theme = 'dark'): void {
  const root = document.getElementById('root');
  if (root === null) return;
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider defaultTheme="dark" configStore={memoryColorModeStore({ default_color_mode: colorMode })}>
        {page}
      </ThemeProvider>
    </StrictMode>,
  );
}
