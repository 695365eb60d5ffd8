export { Avatar, AvatarStyles, avatarInitials } from './Avatar';
export type { AvatarProps, AvatarSize, AvatarStatus } from './Avatar';
export { Card, CardStyles } from './Card';
export type { CardPadding, CardProps, CardVariant } from './Card';
export { PageHeader } from './PageHeader';
export type { PageHeaderProps } from './PageHeader';
export { ClippedText, withoutBidiControls } from './shownText';
export type { ClippedTextProps } from './shownText';
