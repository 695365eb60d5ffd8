import type { ReactNode } from 'react';

/** The strategy IDE's page. */
export function IdePage() {
  return (
    <section
      aria-label="Orvantelix IDE"
      className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]"
    >
      Orvantelix
    </section>
  );
}

/** Holds the IDE workspace for as long as the signed-in frame is shown. */
export function OrvantelixIdeWorkspaceProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
