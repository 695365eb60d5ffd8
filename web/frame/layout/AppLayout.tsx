import { useEffect, useState, type ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router';
import { SignInFlow, SignUpScreen } from '../../account';
import { FilesSidebar, OrvantelixFilesSidebarProvider, OrvantelixIdeWorkspaceProvider } from '../../ide';
import { SymbolsSidebar, SymbolsSidebarProvider, TradeWatchlistProvider } from '../../markets';
import { AppHeader } from '../header/AppHeader';
import { AppMemoryStatsProvider } from '../memory/AppMemoryStatsProvider';
import { secretStore } from '../secrets/secretStore';
import { restoreSignedInUser } from '../session/session';
import { normalizeRoutePath } from '../sidebar/navigationGuard';
import { Sidebar } from '../sidebar/Sidebar';
import { useAppStore } from '../store/appStore';
import { TradesTabProvider } from '../store/TradesTabProvider';
import { loadTradingAccounts } from '../store/tradingAccounts';
import { SoftwareUpdatesProvider } from '../updates/SoftwareUpdatesProvider';

export type AuthScreenMode = 'SIGN_IN' | 'SIGN_UP';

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

function SignedInFrame({ pathname }: { pathname: string }) {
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
        <TradeWatchlistProvider>
          <SymbolsSidebarProvider>
            <OrvantelixFilesSidebarProvider>
              <AppMemoryStatsProvider>
                <div className="flex h-screen flex-col">
                  <AppHeader showMenu />
                  <div className="flex min-h-0 flex-1 p-2">
                    <Sidebar />
                    <OrvantelixIdeWorkspaceProvider>{content}</OrvantelixIdeWorkspaceProvider>
                  </div>
                </div>
              </AppMemoryStatsProvider>
            </OrvantelixFilesSidebarProvider>
          </SymbolsSidebarProvider>
        </TradeWatchlistProvider>
      </TradesTabProvider>
    </SoftwareUpdatesProvider>
  );
}

/** The layout route: the sign-in gate, then the signed-in frame around the page of the current route. */
export function AppLayout() {
  const { pathname } = useLocation();
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  const setUser = useAppStore((state) => state.setUser);
  const setIsAuthenticated = useAppStore((state) => state.setIsAuthenticated);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const [mode, setMode] = useState<AuthScreenMode>('SIGN_IN');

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
            <SignUpScreen onSignInClick={() => setMode('SIGN_IN')} />
          ) : (
            <SignInFlow
              onSignUpClick={() => setMode('SIGN_UP')}
              setUser={setUser}
              setIsAuthenticated={setIsAuthenticated}
            />
          )}
        </div>
      </SignedOutColumn>
    );
  }
  if (isAuthenticated === true) return <SignedInFrame pathname={pathname} />;
  return <>Loading...</>;
}
