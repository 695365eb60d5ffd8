import type { ReactElement } from 'react';
import { SelectStyles } from './SelectStyles';

/** One option of the selects. */
export interface SelectItem {
  /** The value that the select reports and compares. */
  id: string;
  label?: string;
  supportingText?: string;
  /** An 8 px dot in the success colour before the content. */
  dot?: boolean;
  icon?: ReactElement;
  avatarSrc?: string;
  disabled?: boolean;
}

/** An option's content: dot, icon, picture, then the label (cut when too long) and the supporting text. */
export function SelectItemContent({ item }: { item: SelectItem }) {
  return (
    <span className={SelectStyles.content}>
      {item.dot && <span className={SelectStyles.dot} aria-hidden="true" />}
      {item.icon && <span className={SelectStyles.icon}>{item.icon}</span>}
      {item.avatarSrc && <img src={item.avatarSrc} alt="" loading="lazy" className={SelectStyles.avatar} />}
      <span className={SelectStyles.label}>{item.label ?? ''}</span>
      {item.supportingText && <span className={SelectStyles.supporting}>{item.supportingText}</span>}
    </span>
  );
}
