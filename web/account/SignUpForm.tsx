import { useState, type FormEvent, type ReactNode } from 'react';
import { appName, Checkbox, type Icon, Input, Lock, Sms, User } from '../frame';
import type { RegistrationValues } from './accountService';
import { AuthSuccessBadge } from './AuthBadges';
import { AuthBanner, AuthSidePanel, AuthSubmitButton, PasswordVisibilityButton } from './authParts';
import { linkButton, type AuthStatus } from './LoginForm';

export interface UsernameAvailability {
  available: boolean;
  message: string;
}

export const signUpFailedText = 'Sign up failed. Please try again.';
export const registrationDoneText = 'Registration successful, check your email for account activation link.';
/** Names of this length or shorter are neither checked nor accepted. */
export const shortestCheckedUserName = 4;

export interface SignUpFormProps {
  onSignUp(values: RegistrationValues): Promise<void>;
  onCheckUsernameAvailability(userName: string): void;
  usernameAvailability: UsernameAvailability;
  registrationSuccessFul: AuthStatus;
  onSignInClick(): void;
  onTermsClick(): void;
  onPrivacyClick(): void;
  logo: ReactNode;
}

interface Typed {
  firstName: string;
  lastName: string;
  userName: string;
  email: string;
  password: string;
}

/** The first failing check of the typed values, in the order the form tests them; empty when all pass. */
export function signUpProblem(typed: Typed, availability: UsernameAvailability, agreed: boolean): string {
  if (Object.values(typed).some((text) => text === '')) return 'Please fill in all fields.';
  if (!availability.available) return availability.message;
  if (typed.userName.length < shortestCheckedUserName) return 'Username must be at least 4 characters.';
  if (typed.password.length < 8) return 'Password must be at least 8 characters.';
  if (!agreed) return 'Please agree to the terms and conditions.';
  return '';
}

const fieldIcon = (Glyph: Icon) => <Glyph size={16} variant="Bulk" color="currentColor" />;

/** The registration form with its side panel; after a successful registration, the success face. */
export function SignUpForm({
  onSignUp,
  onCheckUsernameAvailability,
  usernameAvailability,
  registrationSuccessFul,
  onSignInClick,
  onTermsClick,
  onPrivacyClick,
  logo,
}: SignUpFormProps) {
  const [typed, setTyped] = useState<Typed>({ firstName: '', lastName: '', userName: '', email: '', password: '' });
  const [showPassword, setShowPassword] = useState(false);
  const [agreed, setAgreed] = useState(false);
  const [formError, setFormError] = useState('');
  const [registering, setRegistering] = useState(false);

  const type = (field: keyof Typed) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    setTyped((before) => ({ ...before, [field]: value }));
    if (field === 'userName' && value.length >= shortestCheckedUserName) onCheckUsernameAvailability(value);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (registering) return;
    setFormError('');
    const problem = signUpProblem(typed, usernameAvailability, agreed);
    if (problem) {
      setFormError(problem);
      return;
    }
    setRegistering(true);
    try {
      await onSignUp({
        first_name: typed.firstName,
        last_name: typed.lastName,
        email: typed.email,
        user_name: typed.userName,
        password: typed.password,
        agreedToTerms: agreed,
      });
    } catch (thrown) {
      setFormError(thrown instanceof Error ? thrown.message : signUpFailedText);
    } finally {
      setRegistering(false);
    }
  };

  const fields: { key: keyof Typed; label: string; type: string; placeholder: string; icon: Icon; auto: string }[] = [
    { key: 'firstName', label: 'First Name', type: 'text', placeholder: 'Enter your first name', icon: User, auto: 'name' },
    { key: 'lastName', label: 'Last Name', type: 'text', placeholder: 'Enter your last name', icon: User, auto: 'name' },
    { key: 'userName', label: 'User Name', type: 'text', placeholder: 'Enter your username', icon: User, auto: 'name' },
    { key: 'email', label: 'Email', type: 'email', placeholder: 'Enter your email', icon: Sms, auto: 'email' },
  ];

  return (
    <div className="flex h-full min-h-0 w-full">
      <div className="flex flex-1 items-center justify-center overflow-auto p-6">
        <div className="flex w-full max-w-[400px] flex-col gap-6">
          <div className="flex flex-col gap-2 text-left">
            <h1 className="text-2xl font-semibold text-[var(--color-text-primary)]">Create an account</h1>
            <p className="text-sm text-[var(--color-text-secondary)]">Start your journey today. It only takes a minute.</p>
          </div>
          {registrationSuccessFul.success === true ? (
            <AuthSuccessBadge size="lg">{registrationDoneText}</AuthSuccessBadge>
          ) : (
            <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate>
              {formError ? <AuthBanner tone="error">{formError}</AuthBanner> : null}
              {registrationSuccessFul.success === false ? (
                <AuthBanner tone="error">{registrationSuccessFul.message}</AuthBanner>
              ) : null}
              {fields.map((field) => (
                <div key={field.key} className="flex flex-col gap-2">
                  <Input
                    label={field.label}
                    type={field.type}
                    placeholder={field.placeholder}
                    autoComplete={field.auto}
                    className="h-11"
                    leadingIcon={fieldIcon(field.icon)}
                    value={typed[field.key]}
                    onChange={type(field.key)}
                  />
                  {field.key === 'userName' && typed.userName.length >= shortestCheckedUserName ? (
                    <AuthBanner tone={usernameAvailability.available ? 'success' : 'error'}>
                      {usernameAvailability.message}
                    </AuthBanner>
                  ) : null}
                </div>
              ))}
              <Input
                label="Password"
                type={showPassword ? 'text' : 'password'}
                placeholder="Min. 8 characters"
                autoComplete="new-password"
                className="h-11"
                leadingIcon={fieldIcon(Lock)}
                value={typed.password}
                onChange={type('password')}
                trailingButton={
                  <PasswordVisibilityButton shown={showPassword} onToggle={() => setShowPassword((s) => !s)} />
                }
              />
              <div className="flex flex-wrap items-center gap-1 text-sm text-[var(--color-text-secondary)]">
                <Checkbox size="sm" checked={agreed} onChange={setAgreed} aria-label="I agree to the terms" />
                <span>I agree to the</span>
                <button type="button" className={linkButton} onClick={onTermsClick}>
                  Terms of Service
                </button>
                <span>and</span>
                <button type="button" className={linkButton} onClick={onPrivacyClick}>
                  Privacy Policy
                </button>
              </div>
              <AuthSubmitButton busy={registering}>Create account</AuthSubmitButton>
            </form>
          )}
          <p className="text-center text-sm text-[var(--color-text-secondary)]">
            Already have an account?{' '}
            <button type="button" className={linkButton} onClick={onSignInClick}>
              Sign in
            </button>
          </p>
        </div>
      </div>
      <AuthSidePanel logo={logo} productName={appName} />
    </div>
  );
}
