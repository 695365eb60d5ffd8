export {
  engineUnreachableText,
  errorMessageRules,
  errorToMessage,
  friendlyErrorMessage,
  genericErrorText,
  looksTechnical,
  servicesUnreachableText,
  stackWords,
  strategyEnvironmentText,
  technicalSigns,
  technicalSignsOf,
} from './errorText';
export type { ErrorMessageRule, FriendlyErrorOptions } from './errorText';
export { toastDurationMs, toastError, toastOptions, toastSuccess, toastWarning, toastZIndex } from './toasts';
export type { ToastCallOptions } from './toasts';
export { AppToaster } from './AppToaster';
