import { useState } from 'react';
import {
  appName,
  logoDarkPath,
  logoLightPath,
  secretStore,
  storeSignedInUser,
  useSignInNotice,
  useTheme,
  type UserData,
  isObject,
} from '../frame';
import { confirmPasswordReset, signIn, submitEmail, type AccountCallResult } from './accountService';
import { ForgotPasswordForm, resetFailedText, type ResetPasswordValues } from './ForgotPasswordForm';
import { LoginForm, type AuthStatus } from './LoginForm';

export type SignInScreen = 'SIGN_IN' | 'FORGOT_PASSWORD';

export const signInFailedText = 'Sign in failed. Please try again.';
export const passwordChangedText = 'Password changed successfully. Sign in with your new credentials.';

export interface SignInFlowProps {
  onSignUpClick(): void;
  setUser(user: UserData): void;
  setIsAuthenticated(value: boolean): void;
}

/** The answer's own error text, else the fallback (an answer without one would show an empty badge). */
function answerError(answer: unknown, fallback: string): string {
  return isObject(answer) && typeof answer.error === 'string' && answer.error.trim() !== '' ? answer.error : fallback;
}

/** The signed-out screen: the sign-in form, or the password reset. */
export function SignInFlow({ onSignUpClick, setUser, setIsAuthenticated }: SignInFlowProps) {
  const { theme } = useTheme();
  const [screen, setScreen] = useState<SignInScreen>('SIGN_IN');
  const [loginSuccessFul, setLoginSuccessFul] = useState<AuthStatus>({});
  const [forgotPasswordSuccessFul, setForgotPasswordSuccessFul] = useState<AuthStatus>({});
  // Why the user is signed out (an expired session), until a message of this screen or a sign-in replaces it.
  const notice = useSignInNotice((state) => state.text);
  const loginStatus: AuthStatus =
    loginSuccessFul.message === undefined && notice !== '' ? { success: false, message: notice } : loginSuccessFul;

  const onSignIn = async ({ email, password }: { email: string; password: string }) => {
    setLoginSuccessFul({});
    const answer = await signIn({ email, password });
    if (isObject(answer) && answer.success === true && isObject(answer.user)) {
      const user = await storeSignedInUser(answer.user as UserData, {
        storage: window.localStorage,
        secrets: secretStore(),
      });
      setUser(user);
      setLoginSuccessFul({});
      useSignInNotice.getState().clear();
      setIsAuthenticated(true);
      return;
    }
    // A "success" that names no user cannot sign anyone in; say so rather than show nothing.
    const message = isObject(answer) && answer.success === true ? signInFailedText : answerError(answer, signInFailedText);
    setLoginSuccessFul({ success: false, message });
  };

  const codeRequested = (answer: unknown) => {
    setForgotPasswordSuccessFul(
      isObject(answer) && answer.success === true
        ? { success: true }
        : { success: false, message: answerError(answer, resetFailedText) },
    );
  };

  const onSubmitEmail = async (email: string): Promise<unknown> => {
    const answer = await submitEmail(email);
    codeRequested(answer);
    return answer;
  };

  const onResend = async (email: string): Promise<void> => {
    codeRequested(await submitEmail(email));
  };

  const onResetPassword = async ({ email, token, password }: ResetPasswordValues): Promise<AccountCallResult> => {
    const result = await confirmPasswordReset({ email: email.trim(), token: token.trim(), password });
    if (result.success) {
      setForgotPasswordSuccessFul({});
      setLoginSuccessFul({ success: true, message: passwordChangedText });
      setScreen('SIGN_IN');
    } else {
      setForgotPasswordSuccessFul({ success: false, message: answerError(result, resetFailedText) });
    }
    return result;
  };

  if (screen === 'FORGOT_PASSWORD') {
    return (
      <ForgotPasswordForm
        onSubmitEmail={onSubmitEmail}
        onResend={onResend}
        onResetPassword={onResetPassword}
        onBackToLogin={() => setScreen('SIGN_IN')}
        forgotPasswordSuccessFul={forgotPasswordSuccessFul}
        setForgotPasswordSuccessFul={setForgotPasswordSuccessFul}
      />
    );
  }
  return (
    <LoginForm
      heading="Log in to your account"
      subheading="Welcome back! Please enter your details."
      productName={appName}
      logo={<img src={theme === 'dark' ? logoDarkPath : logoLightPath} alt="Logo" className="h-full" />}
      loginSuccessFul={loginStatus}
      onSignIn={onSignIn}
      onForgotPassword={() => setScreen('FORGOT_PASSWORD')}
      onSignUpClick={onSignUpClick}
    />
  );
}
