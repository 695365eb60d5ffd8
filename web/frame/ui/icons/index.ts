export * from './iconSet';
export { drawnIcon, iconDefaultSize } from './drawnIcon';
export type { Icon, IconProps } from 'iconsax-react';
export {
  BoxToolIcon,
  CameraIcon,
  CheckIcon,
  FreeFormIcon,
  FundamentalsIcon,
  GripIcon,
  IndicatorsIcon,
  LineToolIcon,
  PencilIcon,
  ZoomInIcon,
  ZoomOutIcon,
} from './glyphs';
