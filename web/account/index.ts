// What the account area offers the rest of the interface.
export { SupportPage } from './SupportPage';
export { AppUpdatesPage } from './AppUpdatesPage';
export { TradingPublishScheduler } from './TradingPublishScheduler';
export { TradingAccountsPage } from './TradingAccountsPage';
export { SettingsPage } from './SettingsPage';
export { SignInFlow } from './SignInFlow';
export { SignUpScreen } from './SignUpScreen';
