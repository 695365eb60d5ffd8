import { Link } from 'react-router';

/**
 * A path outside the route table (a deep link may name a sub-path of an allowed page): the frame stays
 * as it is and the page area says so.
 */
export function UnknownPage() {
  return (
    <section className="flex flex-1 flex-col items-center justify-center gap-2 text-[var(--color-text-secondary)]">
      <p>This page does not exist.</p>
      <Link to="/" className="underline">
        Go to the dashboard
      </Link>
    </section>
  );
}
