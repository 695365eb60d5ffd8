import type { SVGProps } from 'react';

const starPath = 'M8 1.2l1.95 4.1 4.5.55-3.3 3.1.85 4.45L8 11.2l-4 2.2.85-4.45-3.3-3.1 4.5-.55L8 1.2z';

/** An outline star, 16 px, in the current colour. */
export function StarIcon(props: SVGProps<SVGSVGElement>) {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="currentColor" aria-hidden="true" focusable="false" {...props}>
      <path
        fillRule="evenodd"
        d={`${starPath}M8 3.55L6.7 6.3l-3 .37 2.2 2.06-.57 2.97L8 10.2l2.67 1.5-.57-2.97 2.2-2.06-3-.37L8 3.55z`}
      />
    </svg>
  );
}

/** A filled star, 16 px, in the current colour. */
export function StarFilledIcon(props: SVGProps<SVGSVGElement>) {
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="currentColor" aria-hidden="true" focusable="false" {...props}>
      <path d={starPath} />
    </svg>
  );
}
