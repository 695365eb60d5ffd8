import type { SVGProps } from 'react';

/** Up arrow at the left, down arrow at the right: the trade page's icon. */
export function TradeIcon({ size = 24, color = '#000000', ...rest }: SVGProps<SVGSVGElement> & { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...rest}
    >
      <path d="M10.45 6.71997L6.72998 3L3.01001 6.71997" />
      <path d="M6.72998 21V3" />
      <path d="M13.55 17.2803L17.2701 21.0002L20.9901 17.2803" />
      <path d="M17.27 3V21" />
    </svg>
  );
}

/** The "code-slash" glyph. */
export function CodeIcon({ size = 16, className, ...rest }: SVGProps<SVGSVGElement> & { size?: number }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      fill="currentColor"
      viewBox="0 0 16 16"
      className={['bi bi-code-slash', className].filter(Boolean).join(' ')}
      {...rest}
    >
      <path d="M10.478 1.647a.5.5 0 1 0-.956-.294l-4 13a.5.5 0 0 0 .956.294zM4.854 4.146a.5.5 0 0 1 0 .708L1.707 8l3.147 3.146a.5.5 0 0 1-.708.708l-3.5-3.5a.5.5 0 0 1 0-.708l3.5-3.5a.5.5 0 0 1 .708 0m6.292 0a.5.5 0 0 0 0 .708L14.293 8l-3.147 3.146a.5.5 0 0 0 .708.708l3.5-3.5a.5.5 0 0 0 0-.708l-3.5-3.5a.5.5 0 0 0-.708 0" />
    </svg>
  );
}
