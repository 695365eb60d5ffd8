// What the account area offers the rest of the interface.
export { AppUpdatesPage, SettingsPage, SupportPage, TradingAccountsPage, TradingPublishScheduler } from './pages';
export { SignInFlow } from './SignInFlow';
export type { SignInFlowProps } from './SignInFlow';
export { SignUpScreen } from './SignUpScreen';
export { AuthErrorBadge, AuthSuccessBadge } from './AuthBadges';
export { signIn } from './accountService';
