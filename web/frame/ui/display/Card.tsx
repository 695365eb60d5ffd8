import type { ComponentPropsWithRef } from 'react';
import { joinClassNames } from '../classNames';

export const CardStyles = {
  base: 'relative rounded-xl border border-border-standard bg-bg-card transition-all duration-300',
  variants: {
    standard: 'shadow-card backdrop-blur-standard',
    light: '!border-border-subtle shadow-card-light',
    accent: '!border-border-lime-medium !bg-bg-lime-subtle shadow-card-accent',
    framework: '!rounded-3xl !border-border-subtle !bg-transparent bg-gradient-framework shadow-card backdrop-blur-standard',
  },
  paddings: {
    none: 'p-0',
    sm: 'p-4',
    md: 'p-6',
    lg: 'p-6 md:p-8',
    xl: 'px-5 py-8 md:p-12',
  },
  hoverable: 'hover:-translate-y-1 hover:shadow-card-hover',
} as const;

export type CardVariant = keyof typeof CardStyles.variants;
export type CardPadding = keyof typeof CardStyles.paddings;

export interface CardProps extends ComponentPropsWithRef<'div'> {
  variant?: CardVariant;
  padding?: CardPadding;
  hoverable?: boolean;
}

/** A framed block with rounded corners on the card background. */
export function Card({ variant = 'standard', padding = 'lg', hoverable = false, className, children, ...rest }: CardProps) {
  return (
    <div
      {...rest}
      className={joinClassNames(
        CardStyles.base,
        Object.hasOwn(CardStyles.variants, variant) && CardStyles.variants[variant],
        CardStyles.paddings[padding] ?? CardStyles.paddings.lg,
        hoverable && CardStyles.hoverable,
        className,
      )}
    >
      {children}
    </div>
  );
}
Card.displayName = 'Card';
