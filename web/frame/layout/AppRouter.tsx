// The composition root: the one frame module that imports features. It mounts their pages and parts of the
// layout and runs their registrations with the frame.

import { useEffect, type ReactNode } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router';
import {
  AppUpdatesPage,
  SettingsPage,
  SignInFlow,
  SignUpScreen,
  SupportPage,
  TradingAccountsPage,
  TradingPublishScheduler,
} from '../../account';
import { AssistantChatProvider, ToolsResourcesPanel } from '../../assistant';
import { AutoTradingPage, CloudRunnersPage, forwardRunMarketsServices } from '../../forward';
import {
  exportActiveFile,
  FilesSidebar,
  IdePage,
  importPythonFile,
  type IdePageParts,
  OrvantelixFilesSidebarProvider,
  saveActiveFileAs,
} from '../../ide';
import { OrvantelixIdeWorkspaceProvider } from '../../workspace';
import {
  DashboardPage,
  provideForwardRunServices,
  registerMarketsServices,
  SymbolsSidebar,
  SymbolsSidebarProvider,
  TradeBackgroundServices,
  TradePage,
  TradeWatchlistProvider,
} from '../../markets';
import { DeepLinkListener } from '../deeplinks/DeepLinkListener';
import { provideAppMenuCommands } from '../header/appMenuActions';
import { loadSymbolCatalog } from '../remote/symbolCatalog';
import { useAppStore } from '../store/appStore';
import { AppLayout, type LayoutParts } from './AppLayout';
import { UnknownPage } from './UnknownPage';

registerMarketsServices();
provideAppMenuCommands({
  export_orvantelix: exportActiveFile,
  import_orvantelix_py: importPythonFile,
  save_as: saveActiveFileAs,
});
provideForwardRunServices(forwardRunMarketsServices);

function FeatureFrameProviders({ children }: { children: ReactNode }) {
  return (
    <TradeWatchlistProvider>
      <SymbolsSidebarProvider>
        <OrvantelixFilesSidebarProvider>{children}</OrvantelixFilesSidebarProvider>
      </SymbolsSidebarProvider>
    </TradeWatchlistProvider>
  );
}

/** The IDE workspace, and beside it the assistant's chat, which lives as long as the workspace does. */
function WorkspaceProviders({ children }: { children: ReactNode }) {
  return (
    <OrvantelixIdeWorkspaceProvider>
      <AssistantChatProvider>{children}</AssistantChatProvider>
    </OrvantelixIdeWorkspaceProvider>
  );
}

const layoutParts: LayoutParts = {
  SignIn: SignInFlow,
  SignUp: SignUpScreen,
  FilesSidebar,
  SymbolsSidebar,
  FrameProviders: FeatureFrameProviders,
  PageProviders: WorkspaceProviders,
};

const idePageParts: IdePageParts = { ToolsResources: ToolsResourcesPanel };

/**
 * Loads the symbol catalogue once per page, as soon as a user is signed in (the catalogue is served to
 * signed-in users only, so asking before the sign-in state is known would only fail).
 */
function useSymbolCatalogOnSignIn(): void {
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  useEffect(() => {
    if (isAuthenticated === true) void loadSymbolCatalog();
  }, [isAuthenticated]);
}

/** The interface's routes, all under the layout route with the sign-in gate. */
export function AppRouter() {
  useSymbolCatalogOnSignIn();
  return (
    <BrowserRouter>
      <TradeBackgroundServices />
      <TradingPublishScheduler />
      <DeepLinkListener />
      <Routes>
        <Route path="/" element={<AppLayout parts={layoutParts} />}>
          <Route index element={<DashboardPage />} />
          <Route path="orvan-telix" element={<IdePage parts={idePageParts} />} />
          <Route path="auto-trading" element={<AutoTradingPage />} />
          <Route path="sarnevolt" element={<CloudRunnersPage />} />
          <Route path="trade" element={<TradePage />} />
          <Route path="notifications" element={<AppUpdatesPage />} />
          <Route path="account" element={<TradingAccountsPage />} />
          <Route path="settings" element={<SettingsPage />} />
          <Route path="support" element={<SupportPage />} />
          <Route path="*" element={<UnknownPage />} />
        </Route>
      </Routes>
    </BrowserRouter>
  );
}
