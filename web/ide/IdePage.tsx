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
