import type { ReactNode } from 'react';

export interface PageHeaderProps {
  title: ReactNode;
  description?: ReactNode;
  className?: string;
}

/** The heading of a page, with an optional line under it. */
export function PageHeader({ title, description, className = '' }: PageHeaderProps) {
  return (
    <div className={`flex flex-col gap-1 ${className}`.trim()}>
      <h1 className="text-2xl font-bold text-left">{title}</h1>
      {description && <p className="text-sm text-gray-500">{description}</p>}
    </div>
  );
}
