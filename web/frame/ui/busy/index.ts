export { useBusy } from './useBusy';
export type { Busy } from './useBusy';
