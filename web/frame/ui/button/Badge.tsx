import type { MouseEventHandler, ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { BadgeStyles, type BadgeSize, type BadgeVariant } from './BadgeStyles';

export interface BadgeProps {
  variant?: BadgeVariant;
  size?: BadgeSize;
  dot?: boolean;
  onClick?: MouseEventHandler<HTMLSpanElement>;
  className?: string;
  children?: ReactNode;
}

/** A small status or section label. */
export function Badge({ variant = 'section', size = 'md', dot = false, onClick, className, children }: BadgeProps) {
  return (
    <span
      className={joinClassNames(
        BadgeStyles.base,
        BadgeStyles.variants[variant],
        BadgeStyles.sizes[size],
        onClick && BadgeStyles.clickable,
        className,
      )}
      onClick={onClick}
    >
      {dot && <span className={joinClassNames(BadgeStyles.dot, BadgeStyles.dotColors[variant])} aria-hidden="true" />}
      {children}
    </span>
  );
}
