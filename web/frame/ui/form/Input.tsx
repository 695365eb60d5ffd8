import { useId, type ComponentPropsWithRef, type ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { FieldLabel, FieldMessage } from './FieldMessage';
import { InputStyles, type ControlSize } from './FormStyles';

export interface InputProps extends Omit<ComponentPropsWithRef<'input'>, 'size'> {
  label?: ReactNode;
  /** Shows the "*" only; the input element does not get the required attribute. */
  required?: boolean;
  error?: ReactNode;
  success?: boolean;
  successMessage?: ReactNode;
  hint?: ReactNode;
  helperText?: ReactNode;
  inputSize?: ControlSize;
  leadingIcon?: ReactNode;
  trailingIcon?: ReactNode;
  leadingDropdown?: ReactNode;
  trailingDropdown?: ReactNode;
  leadingText?: ReactNode;
  trailingButton?: ReactNode;
  reserveMessageSpace?: boolean;
  wrapperClassName?: string;
}

/** The text field of the interface, with caption, icons, side controls and a message row. */
export function Input({
  label,
  required = false,
  error,
  success = false,
  successMessage,
  hint,
  helperText,
  inputSize = 'md',
  leadingIcon,
  trailingIcon,
  leadingDropdown,
  trailingDropdown,
  leadingText,
  trailingButton,
  reserveMessageSpace = false,
  disabled = false,
  wrapperClassName,
  className,
  id,
  ...rest
}: InputProps) {
  const ownId = useId();
  const inputId = id ?? ownId;
  const messageId = `${inputId}-message`;
  const hasError = Boolean(error);
  const showSuccess = success && !hasError && Boolean(successMessage);
  const helper = hint ?? helperText;
  const hasMessage = hasError || showSuccess || Boolean(helper);

  return (
    <div className={joinClassNames(InputStyles.wrapper, disabled && InputStyles.disabled, wrapperClassName)}>
      {label !== undefined && label !== null && <FieldLabel htmlFor={inputId} label={label} required={required} />}
      <div
        className={joinClassNames(
          InputStyles.frame,
          InputStyles.sizes[inputSize] ?? InputStyles.sizes.md,
          hasError && InputStyles.frameError,
          showSuccess && InputStyles.frameSuccess,
        )}
      >
        {leadingDropdown && <div className={InputStyles.leadingDropdown}>{leadingDropdown}</div>}
        {leadingText && <span className={InputStyles.leadingText}>{leadingText}</span>}
        <div className={InputStyles.inputBox}>
          {leadingIcon && <span className={joinClassNames(InputStyles.icon, InputStyles.leadingIcon)}>{leadingIcon}</span>}
          <input
            {...rest}
            id={inputId}
            disabled={disabled}
            aria-invalid={hasError || undefined}
            aria-describedby={hasMessage ? messageId : undefined}
            className={joinClassNames(
              InputStyles.input,
              Boolean(leadingIcon) && InputStyles.withLeadingIcon,
              Boolean(trailingIcon) && InputStyles.withTrailingIcon,
              Boolean(leadingText) && !leadingIcon && InputStyles.withLeadingText,
              className,
            )}
          />
          {trailingIcon && (
            <span className={joinClassNames(InputStyles.icon, InputStyles.trailingIcon)}>{trailingIcon}</span>
          )}
        </div>
        {trailingDropdown && <div className={InputStyles.trailingDropdown}>{trailingDropdown}</div>}
        {trailingButton && <div className={InputStyles.trailingButton}>{trailingButton}</div>}
      </div>
      <FieldMessage
        id={messageId}
        error={error}
        success={showSuccess ? successMessage : undefined}
        hint={helper}
        reserveSpace={reserveMessageSpace}
      />
    </div>
  );
}
Input.displayName = 'Input';
