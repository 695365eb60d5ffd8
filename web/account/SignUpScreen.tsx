import { useRef, useState } from 'react';
import { logoDarkPath, logoLightPath, openExternalUrl, siteUrl, useTheme, isObject } from '../frame';
import { checkUsernameAvailability, signUp, type RegistrationValues } from './accountService';
import type { AuthStatus } from './LoginForm';
import { SignUpForm, signUpFailedText, type UsernameAvailability } from './SignUpForm';

/** The availability line for an answer of the name check. */
export function availabilityOf(answer: unknown): UsernameAvailability {
  return isObject(answer) && answer.taken === true
    ? { available: false, message: 'Username already taken' }
    : { available: true, message: 'Username available' };
}

/** The registration screen: calls the service and keeps its answers for the form. */
export function SignUpScreen({ onSignInClick }: { onSignInClick(): void }) {
  const { theme } = useTheme();
  const [usernameAvailability, setUsernameAvailability] = useState<UsernameAvailability>({
    available: true,
    message: '',
  });
  const [registrationSuccessFul, setRegistrationSuccessFul] = useState<AuthStatus>({});
  // Checks overlap, one per change of the name; only the answer for the name as last typed is applied.
  const latestCheck = useRef(0);

  const onSignUp = async (values: RegistrationValues) => {
    const answer = await signUp(values);
    if (isObject(answer) && answer.success === true) {
      setRegistrationSuccessFul({ success: true });
      return;
    }
    const error = isObject(answer) && typeof answer.error === 'string' && answer.error.trim() !== '' ? answer.error : '';
    setRegistrationSuccessFul({ success: false, message: error || signUpFailedText });
  };

  const onCheckUsernameAvailability = (userName: string) => {
    const check = ++latestCheck.current;
    checkUsernameAvailability(userName).then(
      (answer) => {
        if (check === latestCheck.current) setUsernameAvailability(availabilityOf(answer));
      },
      // A check that got no answer changes nothing; the remote client has reported it.
      () => undefined,
    );
  };

  return (
    <SignUpForm
      onSignUp={onSignUp}
      onCheckUsernameAvailability={onCheckUsernameAvailability}
      usernameAvailability={usernameAvailability}
      registrationSuccessFul={registrationSuccessFul}
      onSignInClick={onSignInClick}
      onTermsClick={() => void openExternalUrl(`${siteUrl}/terms_of_service`)}
      onPrivacyClick={() => void openExternalUrl(`${siteUrl}/privacy_policy`)}
      logo={<img src={theme === 'dark' ? logoDarkPath : logoLightPath} alt="Logo" className="h-full" />}
    />
  );
}
