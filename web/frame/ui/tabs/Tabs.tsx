import { Children, isValidElement, useState, type ReactElement, type ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { TabsStyles, type TabsSize, type TabsVariant } from './TabsStyles';

export interface TabItem {
  key: string;
  label: ReactNode;
  icon?: ReactElement;
  badge?: ReactNode;
  error?: boolean;
  disabled?: boolean;
}

export interface TabsProps {
  items: TabItem[];
  variant?: TabsVariant;
  size?: TabsSize;
  orientation?: 'horizontal' | 'vertical';
  activeKey?: string;
  defaultActiveKey?: string;
  onChange?: (key: string) => void;
  fullWidth?: boolean;
  className?: string;
  badgeClassName?: string;
}

function pick<T>(map: Record<string, T>, key: string, fallback: string): T {
  return (Object.hasOwn(map, key) ? map[key] : map[fallback]) as T;
}

/** A row (or column) of tabs; controlled with `activeKey`, else it keeps the active tab itself. */
export function Tabs({
  items,
  variant = 'brand',
  size = 'md',
  orientation = 'horizontal',
  activeKey,
  defaultActiveKey,
  onChange,
  fullWidth = false,
  className,
  badgeClassName,
}: TabsProps) {
  const [ownKey, setOwnKey] = useState(() => defaultActiveKey ?? items[0]?.key ?? '');
  const active = activeKey ?? ownKey;
  const look = pick(TabsStyles.variants, variant, 'brand');
  const lined = look === TabsStyles.variants.underline || look === TabsStyles.variants.line;
  const vertical = orientation === 'vertical';
  const side = vertical ? 'vertical' : 'horizontal';

  const choose = (key: string) => {
    if (activeKey === undefined) setOwnKey(key);
    onChange?.(key);
  };

  return (
    <div
      role="tablist"
      aria-orientation={side}
      className={joinClassNames(
        TabsStyles.list,
        vertical ? TabsStyles.listVertical : TabsStyles.listHorizontal,
        look.list,
        lined && TabsStyles.lineList[side],
        fullWidth && TabsStyles.listFullWidth,
        className,
      )}
    >
      {items.map((item) => {
        const isActive = item.key === active;
        return (
          <button
            key={item.key}
            type="button"
            role="tab"
            aria-selected={isActive}
            disabled={item.disabled}
            onClick={() => choose(item.key)}
            className={joinClassNames(
              TabsStyles.tab,
              pick(TabsStyles.sizes, size, 'md'),
              look.tab,
              isActive ? look.active : look.inactive,
              lined && TabsStyles.lineTab[side],
              lined && isActive && TabsStyles.lineActive,
              lined && !isActive && variant === 'underline' && TabsStyles.underlineHover,
              fullWidth && TabsStyles.tabFullWidth,
              item.error && TabsStyles.error,
              item.error && lined && TabsStyles.errorLine,
              item.error && variant === 'border' && TabsStyles.errorBorder,
            )}
          >
            {item.icon && <span className={TabsStyles.icon}>{item.icon}</span>}
            {item.label}
            {item.badge !== undefined && item.badge !== null && (
              <span className={joinClassNames(TabsStyles.badge, isActive && TabsStyles.badgeActive, badgeClassName)}>
                {item.badge}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}

export interface TabPanelProps {
  tabKey: string;
  children?: ReactNode;
}

/** One panel of `TabPanels`. */
export function TabPanel({ children }: TabPanelProps) {
  return <>{children}</>;
}

export interface TabPanelsProps {
  activeKey: string;
  children?: ReactNode;
  className?: string;
}

/** Shows only the panel whose `tabKey` is the active key; the others are not mounted. */
export function TabPanels({ activeKey, children, className }: TabPanelsProps) {
  const match = Children.toArray(children).find(
    (child): child is ReactElement<TabPanelProps> =>
      isValidElement<TabPanelProps>(child) && child.type === TabPanel && child.props.tabKey === activeKey,
  );
  if (!match) return null;
  return (
    <div key={activeKey} role="tabpanel" className={joinClassNames(TabsStyles.panel, className)}>
      {match.props.children}
    </div>
  );
}
