import type { ReactNode } from 'react';
import { Badge } from '../frame';

/** The error status of the signed-out screens. */
export function AuthErrorBadge({ children, size = 'md' }: { children?: ReactNode; size?: 'sm' | 'md' | 'lg' }) {
  return (
    <Badge variant="error" size={size} className="!whitespace-normal !rounded-none">
      <span role="alert">{children}</span>
    </Badge>
  );
}

/** The success status of the signed-out screens. */
export function AuthSuccessBadge({ children, size = 'md' }: { children?: ReactNode; size?: 'sm' | 'md' | 'lg' }) {
  return (
    <Badge variant="success" size={size} className="!whitespace-normal !rounded-none">
      <span role="status">{children}</span>
    </Badge>
  );
}
