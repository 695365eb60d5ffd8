import type { ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { FieldStyles } from './FormStyles';

export interface FieldMessageProps {
  id?: string;
  error?: ReactNode;
  success?: ReactNode;
  hint?: ReactNode;
  reserveSpace?: boolean;
}

/** The row under a control: the error, else the success text, else the hint. */
export function FieldMessage({ id, error, success, hint, reserveSpace = false }: FieldMessageProps) {
  const [text, tone] = error
    ? [error, FieldStyles.error]
    : success
      ? [success, FieldStyles.success]
      : [hint, FieldStyles.hint];
  if (!text && !reserveSpace) return null;
  return (
    <div id={id} role={error ? 'alert' : undefined} className={joinClassNames(reserveSpace && FieldStyles.messageSpace)}>
      {text ? <p className={joinClassNames(FieldStyles.message, tone)}>{text}</p> : null}
    </div>
  );
}

/** The caption above a control, with a red "*" when required. */
export function FieldLabel({
  htmlFor,
  id,
  label,
  required,
}: {
  htmlFor?: string;
  id?: string;
  label: ReactNode;
  required?: boolean;
}) {
  return (
    <label htmlFor={htmlFor} id={id} className={FieldStyles.label}>
      {label}
      {required && <span className={FieldStyles.required}>*</span>}
    </label>
  );
}
