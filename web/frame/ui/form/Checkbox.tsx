import { useEffect, useId, useRef, type ReactNode, type Ref } from 'react';
import { joinClassNames } from '../classNames';
import { mergeRefs } from '../refs';
import { CheckboxStyles, ToggleStyles, type ControlSize } from './FormStyles';
import { useControllable } from './useControllable';

export interface CheckableProps {
  label?: ReactNode;
  hint?: ReactNode;
  size?: ControlSize;
  disabled?: boolean;
  checked?: boolean;
  defaultChecked?: boolean;
  /** Called with the new value. */
  onChange?: (checked: boolean) => void;
  className?: string;
}

export interface CheckboxProps extends CheckableProps {
  /** The mixed look of a box that stands for several others: filled, not checked. */
  indeterminate?: boolean;
  'aria-label'?: string;
  ref?: Ref<HTMLInputElement>;
}

function CheckMark({ mixed }: { mixed: boolean }) {
  return (
    <svg viewBox="0 0 16 16" fill="none" className={CheckboxStyles.mark} aria-hidden="true">
      {mixed ? (
        <path d="M3.5 8h9" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
      ) : (
        <path d="M3 8.5l3.2 3L13 4.5" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
      )}
    </svg>
  );
}

function Caption({ label, hint, labelId }: { label?: ReactNode; hint?: ReactNode; labelId?: string }) {
  if (!label && !hint) return null;
  return (
    <span className={CheckboxStyles.caption}>
      {label && (
        <span id={labelId} className={CheckboxStyles.label}>
          {label}
        </span>
      )}
      {hint && <span className={CheckboxStyles.hint}>{hint}</span>}
    </span>
  );
}

/** The value and the defaults both checkable controls share. */
function useCheckable({
  size = 'sm',
  disabled = false,
  checked,
  defaultChecked = false,
  onChange,
  ...rest
}: CheckableProps) {
  const [isChecked, setChecked] = useControllable(checked, defaultChecked, onChange);
  return { ...rest, size, disabled, isChecked, setChecked };
}

/** A box that a click toggles; a hidden native checkbox carries the state, and the caption toggles too. */
export function Checkbox({ indeterminate = false, 'aria-label': ariaLabel, ref, ...checkable }: CheckboxProps) {
  const { label, hint, size, disabled, className, isChecked, setChecked } = useCheckable(checkable);
  const native = useRef<HTMLInputElement>(null);
  const mixed = indeterminate && !isChecked;
  useEffect(() => {
    if (native.current) native.current.indeterminate = mixed;
  }, [mixed]);

  return (
    <label className={joinClassNames(CheckboxStyles.root, disabled && CheckboxStyles.disabled, className)}>
      <input
        ref={mergeRefs(native, ref)}
        type="checkbox"
        className={CheckboxStyles.native}
        checked={isChecked}
        disabled={disabled}
        aria-label={ariaLabel}
        onChange={(event) => setChecked(event.target.checked)}
      />
      <span
        aria-hidden="true"
        className={joinClassNames(
          CheckboxStyles.box,
          CheckboxStyles.boxSizes[size] ?? CheckboxStyles.boxSizes.sm,
          (isChecked || mixed) && CheckboxStyles.boxOn,
        )}
      >
        {(isChecked || mixed) && <CheckMark mixed={mixed} />}
      </span>
      <Caption label={label} hint={hint} />
    </label>
  );
}
Checkbox.displayName = 'Checkbox';

export interface ToggleProps extends CheckableProps {
  'aria-label'?: string;
  ref?: Ref<HTMLButtonElement>;
}

/** A switch; only its track reacts to clicks, not the caption beside it. */
export function Toggle({ 'aria-label': ariaLabel, ref, ...checkable }: ToggleProps) {
  const { label, hint, size, disabled, className, isChecked, setChecked } = useCheckable(checkable);
  const captionId = useId();
  const known = Object.hasOwn(ToggleStyles.trackSizes, size) ? size : 'sm';
  return (
    <div className={joinClassNames(ToggleStyles.root, disabled && ToggleStyles.disabled, className)}>
      <button
        ref={ref}
        type="button"
        role="switch"
        aria-checked={isChecked}
        aria-label={ariaLabel}
        aria-labelledby={!ariaLabel && label ? captionId : undefined}
        disabled={disabled}
        onClick={() => setChecked(!isChecked)}
        className={joinClassNames(ToggleStyles.track, ToggleStyles.trackSizes[known], isChecked && ToggleStyles.trackOn)}
      >
        <span
          className={joinClassNames(
            ToggleStyles.thumb,
            ToggleStyles.thumbSizes[known],
            isChecked && ToggleStyles.thumbOn[known],
          )}
        />
      </button>
      <Caption label={label} hint={hint} labelId={captionId} />
    </div>
  );
}
Toggle.displayName = 'Toggle';
