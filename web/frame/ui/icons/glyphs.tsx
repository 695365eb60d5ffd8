// The toolbars' own glyphs: inline vector icons in the current text colour on a 16 × 16 grid (the
// function sign and the free-form pencil on larger grids of their own, scaled), and the tabs' grip.
import type { ComponentPropsWithoutRef, SVGProps } from 'react';

type IconProps = SVGProps<SVGSVGElement> & { size?: number };

function Glyph({ size = 16, viewBox = '0 0 16 16', children, ...rest }: IconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox={viewBox}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.4}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

export const CameraIcon = (props: IconProps) => (
  <Glyph {...props}>
    <path d="M2 5.5h2.5l1.2-2h4.6l1.2 2H14v7.5H2z" />
    <circle cx="8" cy="9" r="2.3" />
  </Glyph>
);

export const ZoomInIcon = (props: IconProps) => (
  <Glyph {...props}>
    <circle cx="7" cy="7" r="4.5" />
    <path d="M10.3 10.3L14 14M7 5v4M5 7h4" />
  </Glyph>
);

export const ZoomOutIcon = (props: IconProps) => (
  <Glyph {...props}>
    <circle cx="7" cy="7" r="4.5" />
    <path d="M10.3 10.3L14 14M5 7h4" />
  </Glyph>
);

export const PencilIcon = (props: IconProps) => (
  <Glyph {...props}>
    <path d="M11 2.5l2.5 2.5-8 8H3v-2.5z M9.5 4l2.5 2.5" />
  </Glyph>
);

export const IndicatorsIcon = (props: IconProps) => (
  <Glyph viewBox="0 0 24 24" strokeWidth={2} {...props}>
    <path d="M15 4.5c-2 0-3 1-3.5 3L9 17c-.5 2-1.5 3-3.5 3M7.5 10h8M14 13l5 5M19 13l-5 5" />
  </Glyph>
);

export const LineToolIcon = (props: IconProps) => (
  <Glyph {...props}>
    <path d="M3 13L13 3" />
  </Glyph>
);

export const BoxToolIcon = (props: IconProps) => (
  <Glyph {...props}>
    <rect x="3" y="4" width="10" height="8" />
    <circle cx="3" cy="4" r="1.2" />
    <circle cx="13" cy="4" r="1.2" />
    <circle cx="13" cy="12" r="1.2" />
    <circle cx="3" cy="12" r="1.2" />
  </Glyph>
);

export const FreeFormIcon = (props: IconProps) => (
  <Glyph viewBox="0 0 24 24" strokeWidth={1.8} {...props}>
    <path d="M4 3h11l5 5v13H4z M15 3v5h5" />
    <path d="M8 17l1-3 6-6 2 2-6 6z" />
  </Glyph>
);

export const CheckIcon = (props: IconProps) => (
  <Glyph {...props}>
    <path d="M3 8.5l3.2 3L13 4.5" />
  </Glyph>
);

/** A base line and three vertical bars of different heights. */
export const FundamentalsIcon = (props: IconProps) => (
  <Glyph {...props}>
    <path d="M2 14h12M4.5 11.5V8M8 11.5V3.5M11.5 11.5V6" />
  </Glyph>
);

/** A 16 by 16 vertical grip: two columns of five dots in the current colour. */
export function GripIcon({ className, ...rest }: ComponentPropsWithoutRef<'svg'>) {
  const dots = [];
  for (const cx of [5.5, 10.5])
    for (const cy of [2, 5, 8, 11, 14]) dots.push(<circle key={`${cx}:${cy}`} cx={cx} cy={cy} r={1} />);
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 16 16"
      fill="currentColor"
      aria-hidden="true"
      className={['bi bi-grip-vertical', className].filter(Boolean).join(' ')}
      {...rest}
    >
      {dots}
    </svg>
  );
}
