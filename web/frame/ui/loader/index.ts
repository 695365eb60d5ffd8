export { Loader, LoaderStyles, clampPercent } from './Loader';
export type { LoaderColor, LoaderProps, LoaderSize, LoaderVariant } from './Loader';
