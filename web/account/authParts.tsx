import type { ReactNode } from 'react';
import { ArrowRight, Button, Eye, EyeSlash } from '../frame';

/** Icons of the signed-out forms: 18 px, drawn in the colour of their place. */
export const authIconProps = { size: 18, variant: 'Linear', color: 'currentColor' } as const;

/** The red box of a form's own error (validation, a request that got no answer). */
export function FormErrorBox({ children }: { children?: ReactNode }) {
  if (!children) return null;
  return (
    <div role="alert" className="rounded border border-[var(--color-error)] px-3 py-2 text-sm text-[var(--color-error)]">
      {children}
    </div>
  );
}

/** The eye button at the right end of a password field: an open eye while hidden, struck out while shown. */
export function PasswordVisibilityButton({
  shown,
  onToggle,
  label = 'Toggle password visibility',
}: {
  shown: boolean;
  onToggle(): void;
  label?: string;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      className="flex h-full items-center rounded-none border-0 bg-transparent px-3 py-0 text-[var(--color-text-tertiary)] focus-visible:outline focus-visible:outline-2 focus-visible:outline-[var(--color-lime)]"
      onClick={onToggle}
    >
      {shown ? <EyeSlash {...authIconProps} /> : <Eye {...authIconProps} />}
    </button>
  );
}

/** The right half of the signed-out screens: a tinted card with the logo and the product name. */
export function AuthSidePanel({ logo, productName }: { logo: ReactNode; productName: string }) {
  return (
    <div className="flex flex-1 items-center justify-center p-6 max-[860px]:hidden" data-testid="auth-side-panel">
      <div className="flex h-full w-full flex-col items-center justify-center gap-4 rounded-2xl bg-[var(--color-bg-lime-strong)]">
        <div className="flex h-[104px] w-[104px] items-center justify-center">{logo}</div>
        <h2 className="text-2xl font-semibold text-[var(--color-text-primary)]">{productName}</h2>
        <p className="text-sm text-[var(--color-text-secondary)]">powered by Finance</p>
      </div>
    </div>
  );
}

/** A banner under a field or above a form: green for success, red for an error. */
export function AuthBanner({ tone, children }: { tone: 'success' | 'error'; children?: ReactNode }) {
  const colours =
    tone === 'success'
      ? 'border-[var(--color-success-border)] bg-[var(--color-success-bg)] text-[var(--color-success)]'
      : 'border-[var(--color-error-border)] bg-[var(--color-error-bg)] text-[var(--color-error)]';
  return (
    <div
      role={tone === 'error' ? 'alert' : 'status'}
      data-tone={tone}
      className={`min-h-[30px] rounded border px-3 py-1.5 text-sm ${colours}`}
    >
      {children}
    </div>
  );
}

/** The full-width submit button of a signed-out form: an arrow after its text, a spinner in its place while busy. */
export function AuthSubmitButton({ busy, children }: { busy: boolean; children: ReactNode }) {
  return (
    <Button
      type="submit"
      variant="primary"
      size="md"
      fullWidth
      className="h-11"
      isLoading={busy}
      showTextWhileLoading
      trailingIcon={busy ? undefined : <ArrowRight {...authIconProps} />}
    >
      {children}
    </Button>
  );
}
