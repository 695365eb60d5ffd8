import type { Icon, IconProps } from 'iconsax-react';

/** The icon set's own default size and style, which the set gives only through `defaultProps`. */
export const iconDefaultSize = 24;
export const iconDefaultVariant = 'Linear';

/**
 * An icon of the set that draws itself in the current text colour at the default size unless told otherwise.
 * The set's components leave `color` and `size` unset when the caller gives none (React ignores their
 * `defaultProps`), and an icon without a colour draws nothing.
 */
export function drawnIcon(Shape: Icon): Icon {
  function DrawnIcon({ color = 'currentColor', size = iconDefaultSize, variant = iconDefaultVariant, ...rest }: IconProps) {
    return <Shape color={color} size={size} variant={variant} {...rest} />;
  }
  DrawnIcon.displayName = Shape.displayName;
  return DrawnIcon;
}
