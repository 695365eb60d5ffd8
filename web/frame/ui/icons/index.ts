export * from './iconSet';
export { drawnIcon, iconDefaultSize } from './drawnIcon';
export type { Icon, IconProps } from 'iconsax-react';
