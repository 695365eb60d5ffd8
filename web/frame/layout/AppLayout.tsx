import { useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { signOut } from '../appMenu/actions';
import { AppHeader } from '../header/AppHeader';
import { AppMemoryStatsProvider } from '../memory/AppMemoryStatsProvider';
import { secretStore } from '../secrets/secretStore';
import { restoreSignedInUser } from '../session/session';
import { onSessionExpired } from '../session/sessionExpiry';
import { normalizeRoutePath } from '../sidebar/navigationGuard';
import { Sidebar } from '../sidebar/Sidebar';
import { useAppStore, type UserData } from '../store/appStore';
import { TradesTabProvider } from '../store/TradesTabProvider';
import { loadTradingAccounts } from '../store/tradingAccounts';
import { SoftwareUpdatesProvider } from '../updates/SoftwareUpdatesProvider';

export type AuthScreenMode = 'SIGN_IN' | 'SIGN_UP';

/** The features' parts of the layout; the composition root (AppRouter) hands them in. */
export interface LayoutParts {
  SignIn: ComponentType<{
    onSignUpClick(): void;
    setUser(user: UserData): void;
    setIsAuthenticated(value: boolean): void;
  }>;
  SignUp: ComponentType<{ onSignInClick(): void }>;
  /** Beside the page on the IDE's route. */
  FilesSidebar: ComponentType;
  /** Beside the page on the trading view's route. */
  SymbolsSidebar: ComponentType;
  /** The features' state around the signed-in frame (inside the trades-tab state, outside the memory readings). */
  FrameProviders: ComponentType<{ children: ReactNode }>;
  /** Around the page area and its sidebar. */
  PageProviders: ComponentType<{ children: ReactNode }>;
}

const pageAreaClass = 'z-10 flex min-h-0 flex-1 flex-col overflow-hidden px-2';

function SignedOutColumn({ children }: { children: ReactNode }) {
  return (
    <AppMemoryStatsProvider>
      <div className="flex h-screen flex-col">
        <AppHeader showMenu />
        {children}
      </div>
    </AppMemoryStatsProvider>
  );
}

function SignedInFrame({ pathname, parts }: { pathname: string; parts: LayoutParts }) {
  const { FilesSidebar, SymbolsSidebar, FrameProviders, PageProviders } = parts;
  const onIdeRoute = normalizeRoutePath(pathname) === '/orvan-telix';
  const pageArea = (
    <main className={pageAreaClass}>
      <Outlet />
    </main>
  );
  let content: ReactNode = pageArea;
  if (onIdeRoute) {
    content = (
      <div className="flex min-h-0 min-w-0 flex-1">
        <FilesSidebar />
        {pageArea}
      </div>
    );
  } else if (pathname === '/trade') {
    content = (
      <>
        <SymbolsSidebar />
        {pageArea}
      </>
    );
  }
  return (
    <SoftwareUpdatesProvider>
      <TradesTabProvider>
        <FrameProviders>
          <AppMemoryStatsProvider>
            <div className="flex h-screen flex-col">
              <AppHeader showMenu />
              <div className="flex min-h-0 flex-1 p-2">
                <Sidebar />
                <PageProviders>{content}</PageProviders>
              </div>
            </div>
          </AppMemoryStatsProvider>
        </FrameProviders>
      </TradesTabProvider>
    </SoftwareUpdatesProvider>
  );
}

/** The layout route: the sign-in gate, then the signed-in frame around the page of the current route. */
export function AppLayout({ parts }: { parts: LayoutParts }) {
  const { pathname } = useLocation();
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  const setUser = useAppStore((state) => state.setUser);
  const setIsAuthenticated = useAppStore((state) => state.setIsAuthenticated);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const [mode, setMode] = useState<AuthScreenMode>('SIGN_IN');
  const navigate = useNavigate();
  const clearUserAndIsAuthenticated = useAppStore((state) => state.clearUserAndIsAuthenticated);

  // A session the remote service no longer knows ends as Logout ends one; the sign-in screen then shows.
  useEffect(
    () =>
      onSessionExpired(() => {
        setMode('SIGN_IN');
        void signOut(clearUserAndIsAuthenticated, (to) => void navigate(to));
      }),
    [clearUserAndIsAuthenticated, navigate],
  );

  useEffect(() => {
    let current = true;
    loadTradingAccounts().then(
      (accounts) => {
        if (current) setAccounts(accounts);
      },
      (error: unknown) => console.warn('Failed to load trading accounts:', error),
    );
    return () => {
      current = false;
    };
  }, [setAccounts]);

  useEffect(() => {
    let current = true;
    void restoreSignedInUser(
      {
        storage: window.localStorage,
        secrets: secretStore(),
        store: {
          isAuthenticated: () => useAppStore.getState().isAuthenticated,
          setUser,
          setIsAuthenticated,
        },
      },
      () => current,
    );
    return () => {
      current = false;
    };
  }, [isAuthenticated, setUser, setIsAuthenticated]);

  if (normalizeRoutePath(pathname) === '/support' && isAuthenticated !== true) {
    return (
      <SignedOutColumn>
        <main className={pageAreaClass}>
          <Outlet />
        </main>
      </SignedOutColumn>
    );
  }
  if (isAuthenticated === false) {
    return (
      <SignedOutColumn>
        <div className="flex min-h-0 flex-1 flex-col overflow-hidden">
          {mode === 'SIGN_UP' ? (
            <parts.SignUp onSignInClick={() => setMode('SIGN_IN')} />
          ) : (
            <parts.SignIn
              onSignUpClick={() => setMode('SIGN_UP')}
              setUser={setUser}
              setIsAuthenticated={setIsAuthenticated}
            />
          )}
        </div>
      </SignedOutColumn>
    );
  }
  if (isAuthenticated === true) return <SignedInFrame pathname={pathname} parts={parts} />;
  return <>Loading...</>;
}
