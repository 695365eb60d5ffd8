import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { joinClassNames } from '../ui';
import { isDivider, type SidebarItem } from './navigationGuard';
import './sidebar.css';

export interface SidebarNavProps {
  items: SidebarItem[];
  activeUrl: string;
  brandLogo?: ReactNode;
  footer?: ReactNode;
  className?: string;
}

/** The navigation rail: links with tooltips, dividers, an optional logo above and footer below. */
export function SidebarNav({ items, activeUrl, brandLogo, footer, className }: SidebarNavProps) {
  const squareRight = activeUrl === '/trade' || activeUrl === '/orvan-telix';
  return (
    <nav className={joinClassNames('orv-rail', squareRight && 'orv-rail--square-right', className)}>
      {brandLogo ? <div className="orv-rail__brand">{brandLogo}</div> : null}
      {items.map((item, index) => {
        if (isDivider(item)) {
          return <hr key={`divider-${index}`} className={joinClassNames('orv-rail__divider', item.className)} />;
        }
        const active = activeUrl === item.href;
        const content = (
          <>
            {item.icon}
            <span className="orv-rail__tooltip" role="tooltip">
              {item.label}
            </span>
          </>
        );
        return item.external ? (
          <a
            key={item.href + item.label}
            href={item.href}
            target="_blank"
            rel="noopener noreferrer"
            aria-label={item.label}
            className="orv-rail__item"
            onClick={item.onClick}
          >
            {content}
          </a>
        ) : (
          <Link
            key={item.href + item.label}
            to={item.href}
            aria-label={item.label}
            aria-current={active ? 'page' : undefined}
            className={joinClassNames('orv-rail__item', active && 'orv-rail__item--active')}
            onClick={item.onClick}
          >
            {content}
          </Link>
        );
      })}
      {footer ? <div className="orv-rail__footer">{footer}</div> : null}
    </nav>
  );
}
