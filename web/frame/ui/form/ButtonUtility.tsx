import { useState, type ComponentPropsWithRef, type ReactNode } from 'react';
import { ButtonStyles } from '../button';
import { joinClassNames } from '../classNames';
import { useDelayedAction } from '../tooltip/Tooltip';
import { TooltipStyles, type TooltipPosition } from '../tooltip/TooltipStyles';
import { ButtonUtilityStyles, type ButtonUtilityColor, type ButtonUtilitySize } from './FormStyles';

export interface ButtonUtilityProps extends Omit<ComponentPropsWithRef<'button'>, 'color'> {
  icon?: ReactNode;
  size?: ButtonUtilitySize;
  color?: ButtonUtilityColor;
  tooltip?: ReactNode;
  tooltipPosition?: TooltipPosition;
  /** Shows the spinner in place of the icon; the button stays usable. */
  loading?: boolean;
}

const tooltipDelayMs = 300;

/** The square icon button of the kit, with an optional tooltip. */
export function ButtonUtility({
  icon,
  size = 'sm',
  color = 'secondary',
  tooltip,
  tooltipPosition = 'top',
  loading = false,
  disabled = false,
  className,
  ...rest
}: ButtonUtilityProps) {
  const [shown, setShown] = useState(false);
  const timer = useDelayedAction();
  const place = Object.hasOwn(TooltipStyles.positions, tooltipPosition) ? tooltipPosition : 'top';
  const enter = () => {
    if (tooltip) timer.start(tooltipDelayMs, () => setShown(true));
  };
  const leave = () => {
    timer.cancel();
    setShown(false);
  };

  return (
    <span className={ButtonUtilityStyles.wrapper} onMouseEnter={enter} onMouseLeave={leave}>
      <button
        {...rest}
        disabled={disabled}
        className={joinClassNames(
          ButtonUtilityStyles.base,
          ButtonUtilityStyles.sizes[size] ?? ButtonUtilityStyles.sizes.sm,
          ButtonUtilityStyles.colors[color] ?? ButtonUtilityStyles.colors.secondary,
          className,
        )}
      >
        {loading ? <span className={ButtonStyles.spinner} /> : icon}
      </button>
      {shown && tooltip && !disabled && (
        <span role="tooltip" className={joinClassNames(TooltipStyles.bubble, TooltipStyles.positions[place])}>
          {tooltip}
          <span className={joinClassNames(TooltipStyles.arrow, TooltipStyles.arrows[place])} aria-hidden="true" />
        </span>
      )}
    </span>
  );
}
ButtonUtility.displayName = 'ButtonUtility';
