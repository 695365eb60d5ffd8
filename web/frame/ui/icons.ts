/** The icons of the iconsax set that the kit draws; pages import theirs from the set directly. */
export {
  ArrowDown2,
  ArrowLeft2,
  ArrowRight2,
  ArrowUp2,
  CloseCircle,
  InfoCircle,
  Record,
  SearchNormal1,
  TickCircle,
} from 'iconsax-react';
export type { Icon, IconProps } from 'iconsax-react';
