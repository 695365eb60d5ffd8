export { Button } from './Button';
export type { ButtonProps } from './Button';
export { ButtonStyles } from './ButtonStyles';
export type { ButtonAlign, ButtonSize, ButtonVariant } from './ButtonStyles';
export { Badge } from './Badge';
export type { BadgeProps } from './Badge';
export { BadgeStyles } from './BadgeStyles';
export type { BadgeSize, BadgeVariant } from './BadgeStyles';
export { copyToClipboard } from './copyToClipboard';
