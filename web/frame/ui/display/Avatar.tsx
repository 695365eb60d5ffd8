import { useState, type Ref } from 'react';
import { joinClassNames } from '../classNames';

export type AvatarSize = 'xs' | 'sm' | 'md' | 'lg' | 'xl' | '2xl' | '4xl';
export type AvatarStatus = 'online' | 'offline' | 'away' | 'busy';

const sizes: Record<AvatarSize, { box: number; text: number; dot: number }> = {
  xs: { box: 24, text: 10, dot: 8 },
  sm: { box: 32, text: 12, dot: 8 },
  md: { box: 40, text: 14, dot: 10 },
  lg: { box: 48, text: 16, dot: 12 },
  xl: { box: 56, text: 18, dot: 14 },
  '2xl': { box: 72, text: 22, dot: 16 },
  '4xl': { box: 144, text: 22, dot: 24 },
};

export const AvatarStyles = {
  root: 'relative inline-flex shrink-0',
  face:
    'flex h-full w-full select-none items-center justify-center overflow-hidden border border-border-standard ' +
    'bg-bg-elevated font-semibold text-text-secondary',
  shapes: { circle: 'rounded-full', rounded: 'rounded-lg' },
  image: 'h-full w-full object-cover',
  status: 'absolute bottom-0 right-0 rounded-full ring-2 ring-bg-primary',
  statuses: {
    online: 'bg-[#22c55e]',
    offline: 'bg-text-tertiary',
    away: 'bg-[#f59e0b]',
    busy: 'bg-[#ef4444]',
  },
} as const;

/** The initials of an avatar: the fallback, else the first letters of the first two words of `alt`, else "?". */
export function avatarInitials(alt: string, fallback?: string): string {
  if (fallback) return fallback;
  const letters = alt
    .split(' ')
    .map((piece) => piece.charAt(0))
    .join('')
    .slice(0, 2)
    .toUpperCase();
  return letters || '?';
}

export interface AvatarProps {
  src?: string;
  alt?: string;
  fallback?: string;
  size?: AvatarSize;
  shape?: 'circle' | 'rounded';
  status?: AvatarStatus;
  className?: string;
  ref?: Ref<HTMLDivElement>;
}

/** A picture, or the initials when there is none or it fails to load, with an optional status dot. */
export function Avatar({ src, alt = '', fallback, size = 'md', shape = 'circle', status, className, ref }: AvatarProps) {
  const [failedSrc, setFailedSrc] = useState<string>();
  const d = sizes[size] ?? sizes.md;
  const showImage = Boolean(src) && failedSrc !== src;
  return (
    <div ref={ref} className={joinClassNames(AvatarStyles.root, className)} style={{ width: d.box, height: d.box }}>
      <div
        className={joinClassNames(AvatarStyles.face, AvatarStyles.shapes[shape] ?? AvatarStyles.shapes.circle)}
        style={{ fontSize: d.text }}
      >
        {showImage ? (
          <img src={src} alt={alt} className={AvatarStyles.image} onError={() => setFailedSrc(src)} />
        ) : (
          <span aria-label={alt || undefined}>{avatarInitials(alt, fallback)}</span>
        )}
      </div>
      {status && Object.hasOwn(AvatarStyles.statuses, status) && (
        <span
          aria-label={status}
          className={joinClassNames(AvatarStyles.status, AvatarStyles.statuses[status])}
          style={{ width: d.dot, height: d.dot }}
        />
      )}
    </div>
  );
}
Avatar.displayName = 'Avatar';
