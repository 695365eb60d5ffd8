import type { ComponentPropsWithRef, ReactElement, ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { ButtonStyles, type ButtonAlign, type ButtonSize, type ButtonVariant } from './ButtonStyles';

export interface ButtonProps extends ComponentPropsWithRef<'button'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  align?: ButtonAlign;
  fullWidth?: boolean;
  icon?: ReactElement;
  iconPosition?: 'leading' | 'trailing';
  iconOnly?: boolean;
  trailingIcon?: ReactElement;
  /** Tooltip of an icon-only button when no `title` is given. */
  label?: string;
  success?: boolean;
  runError?: boolean;
  isLoading?: boolean;
  showTextWhileLoading?: boolean;
  children?: ReactNode;
}

function lookup<T extends Record<string, string>>(map: T, key: string | undefined): string | undefined {
  return key !== undefined && Object.hasOwn(map, key) ? map[key as keyof T] : undefined;
}

/** The button of the interface: nine variants, five sizes, icons and a loading state. */
export function Button({
  variant = 'primary',
  size = 'md',
  align = 'left',
  fullWidth = false,
  icon,
  iconPosition = 'leading',
  iconOnly = false,
  trailingIcon,
  label,
  title,
  success = false,
  runError = false,
  isLoading = false,
  showTextWhileLoading = false,
  disabled = false,
  className,
  children,
  ...rest
}: ButtonProps) {
  const isDisabled = disabled || isLoading;
  const tooltip = title ?? (iconOnly && label !== undefined ? label : undefined);
  const iconTrails = Boolean(icon) && iconPosition === 'trailing' && !iconOnly;
  const hasTrailing = Boolean(trailingIcon) || iconTrails;
  const alignClass = iconOnly || hasTrailing ? undefined : (lookup(ButtonStyles.align, align) ?? ButtonStyles.align.left);

  const iconBox = (node: ReactNode) => <span className={ButtonStyles.icon}>{node}</span>;
  const content = (
    <>
      {icon && !iconOnly && !iconTrails && iconBox(icon)}
      {iconOnly ? (
        icon && iconBox(icon)
      ) : (
        <span className={hasTrailing ? ButtonStyles.labelSpread : ButtonStyles.label}>{children}</span>
      )}
      {iconTrails && iconBox(icon)}
      {trailingIcon && iconBox(trailingIcon)}
    </>
  );

  const classes = joinClassNames(
    ButtonStyles.base,
    lookup(ButtonStyles.variants, variant),
    lookup(ButtonStyles.sizes, size),
    alignClass,
    runError ? ButtonStyles.runError : success && ButtonStyles.success,
    fullWidth && ButtonStyles.fullWidth,
    iconOnly && ButtonStyles.iconOnly,
    hasTrailing && ButtonStyles.hasTrailingIcon,
    isLoading && ButtonStyles.loading,
    className,
  );

  return (
    <button {...rest} className={classes} disabled={isDisabled} title={tooltip} aria-busy={isLoading || undefined}>
      {isLoading ? (
        <span className={joinClassNames(ButtonStyles.loadingRow, hasTrailing && 'flex-1')}>
          <span className={ButtonStyles.spinner} />{' '}
          {showTextWhileLoading &&
            (iconOnly ? (
              icon
            ) : (
              <span className={joinClassNames(ButtonStyles.loadingContent, hasTrailing && 'flex-1 justify-between')}>
                {content}
              </span>
            ))}
        </span>
      ) : (
        content
      )}
    </button>
  );
}
Button.displayName = 'Button';
