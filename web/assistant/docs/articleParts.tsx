import type { ReactNode } from 'react';
import { ArrowLeft, Badge, Button } from '../../frame';
import { docStyles } from './docStyles';

/** What every article view takes: the way back to the topic list. */
export interface ArticleProps {
  onBack: () => void;
}

/** The article frame: the bar with "Back to documentation" above the scrolling body. */
export function ArticleFrame({ onBack, children }: ArticleProps & { children?: ReactNode }) {
  return (
    <>
      <div className={docStyles.articleBar}>
        <Button variant="tertiary" size="xs" icon={<ArrowLeft size={14} color="currentColor" />} onClick={onBack}>
          Back to documentation
        </Button>
      </div>
      <ArticleScroll>{children}</ArticleScroll>
    </>
  );
}

export function ArticleScroll({ children }: { children?: ReactNode }) {
  return (
    <div className={docStyles.articleScroll}>
      <article className={docStyles.articleRoot}>{children}</article>
    </div>
  );
}

export function DocIntro({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <header className={docStyles.intro}>
      <div className={docStyles.docLabel}>{label}</div>
      <p className={docStyles.docLead}>{children}</p>
    </header>
  );
}

export function DocSection({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className={docStyles.docCard}>
      <h3 className={docStyles.docCardTitle}>{title}</h3>
      <div className={docStyles.docCardBody}>{children}</div>
    </section>
  );
}

/** Monospace pills, keyed by their text, so the strings of one row are distinct. */
export function PillRow({ items }: { items: readonly string[] }) {
  return (
    <div className={docStyles.pillRow}>
      {items.map((item) => (
        <Badge key={item} variant="neutral" size="md" className={docStyles.pillMono}>
          {item}
        </Badge>
      ))}
    </div>
  );
}

export function FieldGroupLabel({ children }: { children?: ReactNode }) {
  return <div className={docStyles.fieldGroupLabel}>{children}</div>;
}

/** A table that scrolls sideways in a narrow panel rather than wrapping its first column. */
export function DocTable({ children }: { children?: ReactNode }) {
  return (
    <div className={docStyles.tableWrap}>
      <table className={docStyles.table}>{children}</table>
    </div>
  );
}

/** Inline code inside article text. */
export function C({ children }: { children?: ReactNode }) {
  return <code className={docStyles.inlineCode}>{children}</code>;
}
