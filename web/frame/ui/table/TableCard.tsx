import type { ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { TableCardStyles } from './TableStyles';

function TableCardRoot({
  children,
  size = 'md',
  className,
}: {
  children?: ReactNode;
  size?: 'md' | 'sm';
  className?: string;
}) {
  return (
    <div
      className={joinClassNames(TableCardStyles.root, TableCardStyles.sizes[size] ?? TableCardStyles.sizes.md, className)}
    >
      {children}
    </div>
  );
}

export interface TableCardHeaderProps {
  title?: ReactNode;
  description?: ReactNode;
  badge?: ReactNode;
  contentTrailing?: ReactNode;
  className?: string;
}

function TableCardHeader({ title, description, badge, contentTrailing, className }: TableCardHeaderProps) {
  return (
    <div className={joinClassNames(TableCardStyles.header, className)}>
      <div className={TableCardStyles.headerText}>
        {title && <h3 className={TableCardStyles.title}>{title}</h3>}
        {description && <p className={TableCardStyles.description}>{description}</p>}
      </div>
      {badge !== undefined && badge !== null && <span className={TableCardStyles.badge}>{badge}</span>}
      {contentTrailing && <div className={TableCardStyles.trailing}>{contentTrailing}</div>}
    </div>
  );
}

/** A card frame around a table, with an optional head. */
export const TableCard = { Root: TableCardRoot, Header: TableCardHeader };
