// The two pictures of the workbench's Run and Test buttons.

export function RunToolbarIcon({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 16 16" width={14} height={14} className={className} aria-hidden="true">
      <title>Run</title>
      <path d="M4 2.5v11l9-5.5z" fill="#22c55e" />
    </svg>
  );
}

export function TestToolbarIcon({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 16 16" width={14} height={14} className={className} aria-hidden="true">
      <path d="M8 4.5c0-2 1.2-3 3-3 0 1.8-1.1 3-3 3zM8 4.5C8 3 7 2 5.5 2c0 1.5 1 2.5 2.5 2.5z" fill="#22c55e" />
      <path d="M6 5h4v7.5a2 2 0 0 1-4 0z" fill="none" stroke="currentColor" strokeWidth={1.2} />
      <path d="M6.6 9h2.8v3.5a1.4 1.4 0 0 1-2.8 0z" fill="#ef4444" />
    </svg>
  );
}
