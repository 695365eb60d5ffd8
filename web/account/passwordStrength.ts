// The strength of a new password as the reset form's meter shows it.

export type StrengthLevel = 0 | 1 | 2 | 3 | 4;

export interface PasswordStrength {
  level: StrengthLevel;
  label: '' | 'Weak' | 'Fair' | 'Good' | 'Strong';
}

const labels = ['Weak', 'Weak', 'Fair', 'Good', 'Strong'] as const;

/** One point each for 8+ characters, an A-Z letter, a digit and any other character; lower case earns nothing. */
export function passwordStrength(password: string): PasswordStrength {
  if (password === '') return { level: 0, label: '' };
  const score = [password.length >= 8, /[A-Z]/.test(password), /[0-9]/.test(password), /[^A-Za-z0-9]/.test(password)].filter(
    Boolean,
  ).length;
  return { level: Math.max(1, score) as StrengthLevel, label: labels[score] ?? 'Weak' };
}
