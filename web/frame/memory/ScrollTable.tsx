import type { ReactNode } from 'react';

/** A small scrolling table of the monitor, or its note when there are no rows. */
export function ScrollTable({
  columns,
  rows,
  maxHeight,
  empty,
}: {
  columns: string[];
  rows: { key: string; cells: ReactNode[] }[];
  maxHeight: string;
  empty: string;
}) {
  if (rows.length === 0) return <p className="mt-2 text-xs text-[var(--color-text-tertiary)]">{empty}</p>;
  return (
    <div className="mt-2 overflow-auto" style={{ maxHeight }}>
      <table className="w-full text-xs">
        <thead>
          <tr className="text-left text-[var(--color-text-tertiary)]">
            {columns.map((label, index) => (
              <th key={label} className={index === 0 ? 'py-1' : 'py-1 text-right'}>
                {label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key}>
              {row.cells.map((cell, index) => (
                <td key={index} className={index === 0 ? 'py-1 font-mono' : 'py-1 text-right'}>
                  {cell}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
