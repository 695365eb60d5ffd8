// The frame's one published surface: features use the frame only through this module. It re-exports and
// nothing else; the composition root (layout/AppRouter.tsx) is not part of it, and test doubles live in the
// frame's `testing/` folders.

export * from './appConstants';
export * from './broker';
export * from './engine';
export * from './errors';
export * from './jsonShape';
export * from './shell';
export * from './theme';
export * from './ui';
export * from './ui/icons';
export { utf8Length } from './utf8Length';
export { signOut } from './appMenu/actions';
export { registerBeforeSignOut, type BeforeSignOutHook } from './appMenu/signOut';
export { type SaveHook } from './appMenu/saveHooks';
export { appConfig, AppConfigStore } from './config/appConfigStore';
export type { AppMenuItem } from './header/appMenus';
export { MenuDropdown, type MenuDropdownProps } from './header/MenuDropdown';
export { setNavigationGuard, type NavigationGuard } from './sidebar/navigationGuard';
export { appCloseRequestedEvent, beforeCloseLimitMs, registerBeforeClose } from './header/closeWindow';
export {
  configFiles,
  createMemoryFileService,
  removeLeftoverTemporaries,
  writeTextAtomic,
  type ConfigFileService,
  type MemoryFileService,
} from './config/configFiles';
export { CodeIcon } from './sidebar/icons';
export { NoTradingAccountsEmptyState } from './layout/NoTradingAccountsEmptyState';
export {
  registerFootprintSource,
  type CacheFootprint,
  type CacheFootprintEntry,
  type FootprintSource,
} from './memory/footprintSources';
export { getFamaFrenchFactors, getFundamentalsData, getMacroData } from './remote/dataService';
export { loadSymbolCatalog, SymbolCatalogStore, type SymbolCatalogState } from './remote/symbolCatalog';
export { remoteFetch } from './remote/remoteFetch';
export { secretStore, type SecretStore } from './secrets/secretStore';
export { storeSignedInUser, storeUserRecord } from './session/session';
export { sessionExpiredText, useSignInNotice } from './session/sessionExpiry';
export { openExternalUrl } from './updates/openExternalUrl';
export { AppStore, useAppStore, type AppStoreState, type UserData } from './store/appStore';
export type { TradingAccount } from './store/tradingAccountTypes';
export { TradesTabProvider, useTradesTab, type TradesTabContextValue } from './store/TradesTabProvider';
export { useSoftwareUpdates } from './updates/SoftwareUpdatesProvider';
export { toIsoDate } from './updates/softwareUpdates';
export {
  addTradingAccount,
  deleteTradingAccount,
  loadTradingAccounts,
  removeOAuthAccounts,
  setActiveTradingAccount,
  updateTradingAccount,
  type AddAccountDetails,
} from './store/tradingAccounts';
export {
  buildDeepLinkUrl,
  clearHandledOAuthLink,
  deepLinkWindowEvent,
  isHandledOAuthLink,
  markHandledOAuthLink,
} from './deeplinks/deepLinks';
export {
  consoleErrorText,
  holdLatestSecret,
  isRedactedKey,
  registerSecretSource,
  scrubText,
  withSecretsHeld,
  withoutSecret,
} from './failures/redaction';
export { logRemoteError } from './failures/clientLog';
export { reportWebSocketFailure } from './failures/failureReports';
