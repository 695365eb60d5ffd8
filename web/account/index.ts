// What the account area offers the rest of the interface.
export { ContactUsPanel, FaqPanel, SupportPage } from './SupportPage';
export { AppUpdatesPage, ReleaseCard } from './AppUpdatesPage';
export { TradingPublishScheduler, useTradingPublishScheduler } from './TradingPublishScheduler';
export { TradingAccountsPage } from './TradingAccountsPage';
export { TradingAccountsTable } from './TradingAccountsTable';
export { TradingSharingDialog } from './TradingSharingDialog';
export { ConnectAlpacaOAuthDialog } from './ConnectAlpacaOAuthDialog';
export { OAuthSignInNotice } from './OAuthSignInNotice';
export {
  AccountDetailsDialog,
  AccountDetailsList,
  DeleteTradingAccountDialog,
  EditTradingAccountDialog,
} from './tradingAccountDialogs';
export {
  accountModeLabel,
  accountsFingerprint,
  formatDetailValue,
  sortAccounts,
  toastAccountError,
} from './tradingAccountsModel';
export {
  closeOAuthWindows,
  closeOAuthWindowsInShell,
  completePendingOAuthAccount,
  newOAuthWindowLabel,
  oauthWindowConfig,
  oauthWindowDataStore,
  oauthWindowOptions,
  openOAuthWindow,
  reopenOAuthWindow,
} from './oauthConnection';
export { SettingsPage } from './SettingsPage';
export { SignInFlow } from './SignInFlow';
export type { SignInFlowProps } from './SignInFlow';
export { SignUpScreen } from './SignUpScreen';
export { AuthErrorBadge, AuthSuccessBadge } from './AuthBadges';
export {
  changePassword,
  checkUsernameAvailability,
  confirmPasswordReset,
  deleteUserAccount,
  signIn,
  signUp,
  submitEmail,
  updateUserProfile,
  uploadAvatar,
} from './accountService';
export type { AccountCallResult } from './accountService';
export { downscaleAvatarImage } from './avatarImage';
