import type { ComponentPropsWithRef } from 'react';
import { Button } from '../button';
import { joinClassNames } from '../classNames';
import { ArrowLeft2, ArrowRight2 } from '../icons';
import { pageWindow } from './pageWindow';

export const PaginationStyles = {
  root: 'flex w-full items-center gap-3',
  card: 'border-t border-border-subtle px-4 py-3',
  align: {
    left: 'justify-start',
    center: 'justify-between',
    right: 'justify-end',
  },
  pages: 'flex items-center gap-1',
  page: 'min-w-9 !px-2 !justify-center',
  ellipsis: 'inline-flex h-9 min-w-9 items-center justify-center text-[13px] text-text-tertiary',
  text: 'whitespace-nowrap text-[13px] font-medium text-text-secondary',
  stepLabel: 'hidden sm:inline',
  dots: 'flex items-center justify-center gap-2',
  dot: 'h-2 w-2 shrink-0 cursor-pointer rounded-full border-0 bg-border-strong p-0 transition-all duration-200 hover:bg-text-tertiary',
  dotCurrent: '!w-6 !bg-lime',
  line: 'flex w-full items-center gap-3',
  track: 'relative h-1 flex-1 overflow-hidden rounded-full bg-bg-hover',
  fill: 'absolute inset-y-0 left-0 rounded-full bg-lime transition-[width] duration-300',
} as const;

export interface PaginationProps extends Omit<ComponentPropsWithRef<'nav'>, 'onChange'> {
  page: number;
  totalPages: number;
  onPageChange?: (page: number) => void;
  variant?: 'default' | 'card' | 'dots' | 'line';
  align?: 'left' | 'center' | 'right';
  showPageNumbers?: boolean;
}

const pageText = (page: number, totalPages: number) => `Page ${page} of ${totalPages}`;

/** Previous and next with the page text or page buttons; dots; or a progress line. */
export function Pagination({
  page,
  totalPages,
  onPageChange,
  variant = 'default',
  align = 'center',
  showPageNumbers = false,
  className,
  ...rest
}: PaginationProps) {
  const go = (target: number) => onPageChange?.(target);
  const navProps = { 'aria-label': 'Pagination', ...rest };

  if (variant === 'dots') {
    return (
      <nav {...navProps} className={joinClassNames(PaginationStyles.dots, className)}>
        {Array.from({ length: Math.max(0, totalPages) }, (_, i) => i + 1).map((p) => (
          <button
            key={p}
            type="button"
            aria-label={`Page ${p}`}
            aria-current={p === page ? 'page' : undefined}
            className={joinClassNames(PaginationStyles.dot, p === page && PaginationStyles.dotCurrent)}
            onClick={() => go(p)}
          />
        ))}
      </nav>
    );
  }

  if (variant === 'line') {
    const share = totalPages > 0 ? Math.min(1, Math.max(0, page / totalPages)) : 0;
    return (
      <nav {...navProps} className={joinClassNames(PaginationStyles.line, className)}>
        <div className={PaginationStyles.track}>
          <div className={PaginationStyles.fill} style={{ width: `${share * 100}%` }} />
        </div>
        <span className={PaginationStyles.text}>{pageText(page, totalPages)}</span>
      </nav>
    );
  }

  return (
    <nav
      {...navProps}
      className={joinClassNames(
        PaginationStyles.root,
        PaginationStyles.align[align] ?? PaginationStyles.align.center,
        variant === 'card' && PaginationStyles.card,
        className,
      )}
    >
      <Button
        type="button"
        variant="secondary"
        size="sm"
        aria-label="Previous"
        icon={<ArrowLeft2 size={16} color="currentColor" />}
        disabled={page <= 1}
        onClick={() => go(page - 1)}
      >
        <span className={PaginationStyles.stepLabel}>Previous</span>
      </Button>
      {showPageNumbers ? (
        <div className={PaginationStyles.pages}>
          {pageWindow(page, totalPages).map((entry, i) =>
            entry === 'ellipsis' ? (
              <span key={`gap-${i}`} className={PaginationStyles.ellipsis} aria-hidden="true">
                ...
              </span>
            ) : (
              <Button
                key={entry}
                type="button"
                size="sm"
                variant={entry === page ? 'accent' : 'tertiary'}
                aria-current={entry === page ? 'page' : undefined}
                className={PaginationStyles.page}
                onClick={() => go(entry)}
              >
                {entry}
              </Button>
            ),
          )}
        </div>
      ) : (
        <span className={PaginationStyles.text}>{pageText(page, totalPages)}</span>
      )}
      <Button
        type="button"
        variant="secondary"
        size="sm"
        aria-label="Next"
        icon={<ArrowRight2 size={16} color="currentColor" />}
        iconPosition="trailing"
        disabled={page >= totalPages}
        onClick={() => go(page + 1)}
      >
        <span className={PaginationStyles.stepLabel}>Next</span>
      </Button>
    </nav>
  );
}
Pagination.displayName = 'Pagination';
