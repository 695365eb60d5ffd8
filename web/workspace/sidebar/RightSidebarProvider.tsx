import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactNode,
  type SetStateAction,
} from 'react';

export const rightSidebarWidthKey = 'vaskel-dor-orvantelix-right-sidebar-width';
export const defaultRightSidebarWidthPx = 280;
const minWidthPx = 160;
const editorReservePx = 200;

export interface RightSidebarState {
  isExpanded: boolean;
  toggle(): void;
  sidebarWidthPx: number;
  setSidebarWidthPx(width: SetStateAction<number>): void;
}

/** The stored width, used as it is (the layout clamps it); 280 when none, not a number, or storage fails. */
export function readRightSidebarWidth(storage: Pick<Storage, 'getItem'> | undefined = safeStorage()): number {
  try {
    const text = storage?.getItem(rightSidebarWidthKey);
    if (text === null || text === undefined || text.trim() === '') return defaultRightSidebarWidthPx;
    const width = Number(text);
    return Number.isFinite(width) ? width : defaultRightSidebarWidthPx;
  } catch {
    return defaultRightSidebarWidthPx;
  }
}

/** Browser storage, or nothing where reaching it throws. */
export function safeStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/** The width the layout applies: at least 160 px, and leaving 200 px to the editor when the container allows it. */
export function clampRightSidebarWidth(width: number, containerWidth: number): number {
  if (!(Number.isFinite(containerWidth) && containerWidth > 0)) return width;
  const upper = Math.max(minWidthPx, containerWidth - editorReservePx);
  return Math.min(Math.max(width, minWidthPx), upper);
}

const RightSidebarContext = createContext<RightSidebarState | null>(null);

export function OrvantelixRightSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(false);
  const [sidebarWidthPx, setSidebarWidthPx] = useState(() => readRightSidebarWidth());
  useEffect(() => {
    try {
      safeStorage()?.setItem(rightSidebarWidthKey, String(sidebarWidthPx));
    } catch {
      // a width that cannot be stored is only lost at the next start
    }
  }, [sidebarWidthPx]);
  const toggle = useCallback(() => setExpanded((expanded) => !expanded), []);
  const value = useMemo(
    () => ({ isExpanded, toggle, sidebarWidthPx, setSidebarWidthPx }),
    [isExpanded, toggle, sidebarWidthPx],
  );
  return <RightSidebarContext.Provider value={value}>{children}</RightSidebarContext.Provider>;
}

export function useOrvantelixRightSidebar(): RightSidebarState {
  const value = useContext(RightSidebarContext);
  if (!value) throw new Error('useOrvantelixRightSidebar must be used within OrvantelixRightSidebarProvider');
  return value;
}
