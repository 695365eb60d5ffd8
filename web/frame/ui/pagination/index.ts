export { Pagination, PaginationStyles } from './Pagination';
export type { PaginationProps } from './Pagination';
export { pageWindow } from './pageWindow';
export type { PageWindowEntry } from './pageWindow';
