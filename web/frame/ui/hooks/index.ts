export { useDebouncedCallback, useDebouncedValue } from './debounce';
export { useElementSize } from './useElementSize';
