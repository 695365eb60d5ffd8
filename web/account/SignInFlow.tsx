import { useState } from 'react';
import { appName, logoDarkPath, logoLightPath, secretStore, storeSignedInUser, useTheme, type UserData } from '../frame';
import { signIn } from './accountService';
import { ForgotPasswordForm } from './ForgotPasswordForm';
import { LoginForm, type AuthStatus } from './LoginForm';

export type SignInScreen = 'SIGN_IN' | 'FORGOT_PASSWORD';

export interface SignInFlowProps {
  onSignUpClick(): void;
  setUser(user: UserData): void;
  setIsAuthenticated(value: boolean): void;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The signed-out screen: the sign-in form, or the password reset. */
export function SignInFlow({ onSignUpClick, setUser, setIsAuthenticated }: SignInFlowProps) {
  const { theme } = useTheme();
  const [screen, setScreen] = useState<SignInScreen>('SIGN_IN');
  const [loginSuccessFul, setLoginSuccessFul] = useState<AuthStatus>({});
  const [forgotPasswordSuccessFul, setForgotPasswordSuccessFul] = useState<AuthStatus>({});

  const onSignIn = async ({ email, password }: { email: string; password: string }) => {
    setLoginSuccessFul({});
    const answer = await signIn(email, password);
    if (isRecord(answer) && answer.success === true && isRecord(answer.user)) {
      const user = await storeSignedInUser(answer.user as UserData, {
        storage: window.localStorage,
        secrets: secretStore(),
      });
      setUser(user);
      setLoginSuccessFul({});
      setIsAuthenticated(true);
      return;
    }
    let message = isRecord(answer) && typeof answer.error === 'string' ? answer.error : undefined;
    // A "success" that names no user cannot sign anyone in; say so rather than show nothing.
    if (isRecord(answer) && answer.success === true) message = 'Sign in failed. Please try again.';
    setLoginSuccessFul({ success: false, message });
  };

  if (screen === 'FORGOT_PASSWORD') {
    return (
      <ForgotPasswordForm
        status={forgotPasswordSuccessFul}
        setStatus={setForgotPasswordSuccessFul}
        onBackToLogin={() => setScreen('SIGN_IN')}
      />
    );
  }
  return (
    <LoginForm
      heading="Log in to your account"
      subheading="Welcome back! Please enter your details."
      productName={appName}
      logo={<img src={theme === 'dark' ? logoDarkPath : logoLightPath} alt="Logo" className="h-full" />}
      loginSuccessFul={loginSuccessFul}
      onSignIn={onSignIn}
      onForgotPassword={() => setScreen('FORGOT_PASSWORD')}
      onSignUpClick={onSignUpClick}
    />
  );
}
