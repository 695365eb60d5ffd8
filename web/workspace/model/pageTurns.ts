// Long work on the page's thread (a folder of thousands of files read or written) gives the page its turn now
// and then, so that typing and painting go on while it runs.

/** Resolves in a later task, after what was waiting (input, painting) had its turn. */
export const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * A check to await between the steps of long work: it yields once `budgetMs` of work went by since the last
 * turn, and costs nothing otherwise.
 */
export function pageTurns(budgetMs = 8): () => Promise<void> {
  let since = performance.now();
  return async () => {
    if (performance.now() - since < budgetMs) return;
    await yieldToPage();
    since = performance.now();
  };
}
