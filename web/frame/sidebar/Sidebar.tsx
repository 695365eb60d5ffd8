import { Chart2, Cloud, Flash, MessageNotif, MessageQuestion, Moon, Setting2, Sun1, Wallet3 } from '../ui/icons';
import { useMemo, useState, type MouseEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useTheme } from '../theme';
import { Button, Modal } from '../ui';
import { useSoftwareUpdates } from '../updates/SoftwareUpdatesProvider';
import { CodeIcon, TradeIcon } from './icons';
import { normalizeRoutePath, routeLabel, withLeaveGuard, type SidebarItem } from './navigationGuard';
import { SidebarNav } from './SidebarNav';

const iconProps = { size: 24, variant: 'Linear', color: 'currentColor' } as const;

function UpdatesIcon({ unread }: { unread: boolean }) {
  return (
    <span
      className="relative inline-flex h-6 w-6 items-center justify-center"
      title={unread ? 'New app updates' : undefined}
    >
      <MessageNotif {...iconProps} />
      {unread ? (
        <span
          aria-hidden="true"
          data-unread-dot=""
          className="pointer-events-none absolute -right-1 -top-1 h-3 w-3 translate-x-[-1px] translate-y-px rounded-full bg-green-500 ring-2 ring-[var(--color-bg-card)]"
        />
      ) : null}
    </span>
  );
}

/** The navigation rail of the signed-in frame, with the IDE's leave guard. */
export function Sidebar() {
  const location = useLocation();
  const navigate = useNavigate();
  const { theme, toggleTheme } = useTheme();
  const { hasUnreadAppUpdates } = useSoftwareUpdates();
  const [leaveOpen, setLeaveOpen] = useState(false);
  const [pendingTarget, setPendingTarget] = useState<string | null>(null);

  const items = useMemo<SidebarItem[]>(() => {
    const dark = theme === 'dark';
    const plain: SidebarItem[] = [
      { label: 'Dashboard', href: '/', icon: <Chart2 {...iconProps} /> },
      { label: 'Trade', href: '/trade', icon: <TradeIcon size={24} color="currentColor" /> },
      {
        label: 'Orvantelix',
        href: '/orvan-telix',
        icon: <CodeIcon size={24} className="h-6 w-6 shrink-0 text-current" aria-hidden="true" />,
      },
      { label: 'AutoTrading', href: '/auto-trading', icon: <Flash {...iconProps} /> },
      { label: 'Sarnevolt', href: '/sarnevolt', icon: <Cloud {...iconProps} /> },
      { divider: true },
      { label: 'Trading Accounts', href: '/account', icon: <Wallet3 {...iconProps} /> },
      { label: 'App Updates', href: '/notifications', icon: <UpdatesIcon unread={hasUnreadAppUpdates} /> },
      { divider: true, className: '!mt-auto' },
      { label: 'Settings', href: '/settings', icon: <Setting2 {...iconProps} /> },
      { label: 'Support', href: '/support', icon: <MessageQuestion {...iconProps} /> },
      {
        label: dark ? 'Switch to Light Mode' : 'Switch to Dark Mode',
        href: '#',
        icon: dark ? <Sun1 {...iconProps} /> : <Moon {...iconProps} />,
        onClick: (event: MouseEvent<HTMLAnchorElement>) => {
          event.preventDefault();
          toggleTheme();
        },
      },
    ];
    return withLeaveGuard(plain, normalizeRoutePath(location.pathname), (target) => {
      setPendingTarget(target);
      setLeaveOpen(true);
    });
  }, [theme, toggleTheme, hasUnreadAppUpdates, location.pathname]);

  const stay = () => {
    setLeaveOpen(false);
    setPendingTarget(null);
  };
  const proceed = () => {
    if (pendingTarget !== null) void navigate(pendingTarget);
    stay();
  };

  return (
    <>
      <SidebarNav items={items} activeUrl={location.pathname} className="min-h-fit max-w-[64px] z-20 max-h-[95vh]" />
      <Modal
        open={leaveOpen}
        onClose={stay}
        title="Leave Orvantelix?"
        description="Test results and in-progress backtests are kept only while you stay on Orvantelix. If you leave, this data will be cleared. You can run tests again when you return."
        intent="warning"
        size="md"
        footer={
          <div className="flex w-full min-w-0 gap-2">
            <Button variant="secondary" size="md" className="min-w-0 flex-1" onClick={stay}>
              Stay Here
            </Button>
            <Button variant="primary" size="md" className="min-w-0 flex-1" onClick={proceed}>
              {pendingTarget === null ? 'Continue' : `Continue to ${routeLabel(pendingTarget)}`}
            </Button>
          </div>
        }
      />
    </>
  );
}
