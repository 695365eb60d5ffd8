// What the account area offers the rest of the interface.
export { AppUpdatesPage, SupportPage, TradingAccountsPage, TradingPublishScheduler } from './pages';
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
