import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { TooltipStyles, type TooltipPosition } from './TooltipStyles';

/** A timer that runs one callback after a delay; starting it again cancels the pending one. */
export function useDelayedAction(): { start: (delayMs: number, action: () => void) => void; cancel: () => void } {
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cancel = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };
  const start = (delayMs: number, action: () => void) => {
    cancel();
    timer.current = setTimeout(() => {
      timer.current = undefined;
      action();
    }, delayMs);
  };
  useEffect(() => cancel, []);
  return { start, cancel };
}

export interface TooltipProps {
  content: ReactNode;
  children?: ReactNode;
  position?: TooltipPosition;
  /** Milliseconds between the pointer or focus entering and the bubble showing. */
  delay?: number;
  className?: string;
}

/** Shows a bubble beside its children after the pointer or focus has rested on them for `delay` ms. */
export function Tooltip({ content, children, position = 'top', delay = 200, className }: TooltipProps) {
  const [shown, setShown] = useState(false);
  const timer = useDelayedAction();
  const id = useId();
  const place = Object.hasOwn(TooltipStyles.positions, position) ? position : 'top';

  const enter = () => timer.start(delay, () => setShown(true));
  const leave = () => {
    timer.cancel();
    setShown(false);
  };

  return (
    <span
      className={joinClassNames(TooltipStyles.wrapper, className)}
      onMouseEnter={enter}
      onMouseLeave={leave}
      onFocus={enter}
      onBlur={leave}
      aria-describedby={shown ? id : undefined}
    >
      {children}
      {shown && (
        <span id={id} role="tooltip" className={joinClassNames(TooltipStyles.bubble, TooltipStyles.positions[place])}>
          {content}
          <span className={joinClassNames(TooltipStyles.arrow, TooltipStyles.arrows[place])} aria-hidden="true" />
        </span>
      )}
    </span>
  );
}
