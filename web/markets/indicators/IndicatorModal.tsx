// The parameter dialog of one indicator: one field per parameter, reset from the stored values each time it
// opens. Number fields keep the typed text until Apply reads it; a text that does not read is refused beside
// its field and nothing is applied. Applying hands over the finished map; clamping is left to the computation.
import { useEffect, useEffectEvent, useState, type FormEvent } from 'react';
import { Button, Modal, NumberInput, readNumberText, Select, type NumberRules } from '../../frame';
import {
  getIndicatorDefinition,
  mergeIndicatorParams,
  type IndicatorDefinition,
  type IndicatorParam,
} from './indicatorCatalog';
import { hexColorOf, normalizeColorInput } from './indicatorInput';

export interface IndicatorModalProps {
  open: boolean;
  indicatorId: string | null;
  paramSeed?: Readonly<Record<string, unknown>> | null;
  applyLabel?: string;
  onClose: () => void;
  onApply: (params: Record<string, unknown>) => void;
}

/** How a number parameter's text is read: an emptied field applies the default. */
export const indicatorFieldRules = (param: IndicatorParam): NumberRules => ({
  integer: param.type === 'integer',
  optional: true,
});

const isNumberParam = (param: IndicatorParam) => param.type === 'integer' || param.type === 'number';

/** The texts of the number fields as a stored map gives them. */
function fieldTextsOf(definition: IndicatorDefinition, values: Readonly<Record<string, unknown>>): Record<string, string> {
  const texts: Record<string, string> = {};
  for (const param of definition.params) {
    if (!isNumberParam(param)) continue;
    const value = values[param.key];
    texts[param.key] = typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
  }
  return texts;
}

/** The map the dialog applies: unusable values give the parameter's default; nothing is clamped. */
export function finishIndicatorParams(
  definition: IndicatorDefinition,
  values: Readonly<Record<string, unknown>>,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const param of definition.params) {
    const value = values[param.key];
    if (param.type === 'integer' || param.type === 'number') {
      const text = value === undefined || value === null ? '' : String(value);
      const parsed = param.type === 'integer' ? Number.parseInt(text, 10) : Number.parseFloat(text);
      out[param.key] = Number.isFinite(parsed) ? parsed : param.default;
    } else if (param.type === 'color') {
      out[param.key] = hexColorOf(value) ?? param.default;
    } else {
      out[param.key] = value === undefined || value === null || value === '' ? param.default : value;
    }
  }
  return out;
}

const seedKey = (seed: unknown) => {
  try {
    return JSON.stringify(seed ?? null);
  } catch {
    return '';
  }
};

export function IndicatorModal({
  open,
  indicatorId,
  paramSeed = null,
  applyLabel = 'Add to chart',
  onClose,
  onApply,
}: IndicatorModalProps) {
  const definition = indicatorId ? getIndicatorDefinition(indicatorId) : undefined;
  const [values, setValues] = useState<Record<string, unknown>>({});
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const fillFromSeed = useEffectEvent((shown: IndicatorDefinition) => {
    const merged = mergeIndicatorParams(shown, paramSeed);
    setValues(merged);
    setTexts(fieldTextsOf(shown, merged));
    setFieldErrors({});
  });
  // The seed is compared by content, not identity.
  const seedText = seedKey(paramSeed);
  useEffect(() => {
    if (open && definition) fillFromSeed(definition);
  }, [open, definition, seedText]);

  if (!open) return null;
  if (!definition) {
    return (
      <Modal open size="sm" title="Indicator" onClose={onClose}>
        <p className="text-sm text-[var(--color-text-secondary)]">Unknown indicator.</p>
      </Modal>
    );
  }

  const set = (key: string, value: unknown) => setValues((current) => ({ ...current, [key]: value }));
  const setText = (key: string) => (text: string) => {
    setTexts((current) => ({ ...current, [key]: text }));
    setFieldErrors(({ [key]: _dropped, ...rest }) => rest);
  };
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const read: Record<string, unknown> = { ...values };
    const errors: Record<string, string> = {};
    for (const param of definition.params.filter(isNumberParam)) {
      const reading = readNumberText(texts[param.key] ?? '', indicatorFieldRules(param));
      if (reading.ok) read[param.key] = reading.value ?? '';
      else errors[param.key] = reading.error;
    }
    setFieldErrors(errors);
    if (Object.keys(errors).length > 0) return;
    onApply(finishIndicatorParams(definition, read));
    onClose();
  };
  const formId = `indicator-form-${definition.id}`;

  return (
    <Modal
      open
      size="sm"
      title={definition.name}
      description={definition.shortName !== definition.name ? definition.shortName : undefined}
      onClose={onClose}
      className="overflow-visible"
      bodyClassName="overflow-visible"
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="secondary" size="sm" type="button" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" size="sm" type="submit" form={formId}>
            {applyLabel}
          </Button>
        </div>
      }
    >
      <form id={formId} className="flex flex-col gap-4" onSubmit={submit}>
        {definition.params.map((param) => {
          const value = values[param.key];
          if (param.type === 'enum') {
            return (
              <Select
                key={param.key}
                size="sm"
                label={param.label}
                items={(param.enum ?? []).map((option) => ({ id: option, label: option }))}
                value={typeof value === 'string' && value !== '' ? value : String(param.default)}
                onValueChange={(id) => set(param.key, id)}
              />
            );
          }
          if (param.type === 'color') {
            return (
              <label key={param.key} className="flex flex-col gap-3">
                <span className="text-xs font-semibold uppercase tracking-[0.06em] text-[var(--color-text-tertiary)]">
                  {param.label}
                </span>
                <input
                  type="color"
                  aria-label={param.label}
                  className="h-9 w-full cursor-pointer"
                  value={normalizeColorInput(value, param.default)}
                  onChange={(event) => set(param.key, event.target.value)}
                />
              </label>
            );
          }
          return (
            <NumberInput
              key={param.key}
              inputSize="sm"
              label={param.label}
              text={texts[param.key] ?? ''}
              onTextChange={setText(param.key)}
              rules={indicatorFieldRules(param)}
              error={fieldErrors[param.key]}
            />
          );
        })}
      </form>
    </Modal>
  );
}
