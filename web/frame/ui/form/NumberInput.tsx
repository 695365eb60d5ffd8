import { useState, type FocusEvent } from 'react';
import { Input, type InputProps } from './Input';
import { readNumberText, type NumberReading, type NumberRules } from './numberText';

export interface NumberInputProps extends Omit<InputProps, 'type' | 'value' | 'defaultValue' | 'onChange' | 'min' | 'max'> {
  /** The text as typed; the field never rewrites it. */
  text: string;
  onTextChange(text: string): void;
  rules?: NumberRules;
  /** A reading of the field's own (rules plus checks that depend on the value); the owner submits with the same. */
  read?(text: string): NumberReading;
}

/**
 * The number field of the interface: it keeps the text the person types and reads it only when asked (the
 * owner's submit, through `readNumberText` with the same rules) or when the field loses focus, where a text
 * that does not read shows its refusal beside the field. An `error` from the owner wins.
 */
export function NumberInput({ text, onTextChange, rules = {}, read, error, onBlur, inputMode, ...rest }: NumberInputProps) {
  const [blurredText, setBlurredText] = useState<string | null>(null);
  const reading = blurredText === text ? (read ? read(text) : readNumberText(text, rules)) : null;
  const blurError = reading && !reading.ok ? reading.error : undefined;
  return (
    <Input
      {...rest}
      type="text"
      inputMode={inputMode ?? (rules.integer || rules.maxDecimals === 0 ? 'numeric' : 'decimal')}
      autoComplete="off"
      spellCheck={false}
      value={text}
      error={error || blurError}
      onChange={(event) => onTextChange(event.target.value)}
      onBlur={(event: FocusEvent<HTMLInputElement>) => {
        setBlurredText(event.target.value);
        onBlur?.(event);
      }}
    />
  );
}
NumberInput.displayName = 'NumberInput';
