// The parameter dialog of one indicator: one field per parameter, reset from the stored values each time it
// opens. Applying hands over the finished map; clamping is left to the computation.
import { useEffect, useState, type FormEvent } from 'react';
import { Button, Input, Modal, Select } from '../../frame';
import { getIndicatorDefinition, mergeIndicatorParams, type IndicatorDefinition } from './indicatorCatalog';
import { hexColorOf, normalizeColorInput } from './indicatorInput';

export interface IndicatorModalProps {
  open: boolean;
  indicatorId: string | null;
  paramSeed?: Readonly<Record<string, unknown>> | null;
  applyLabel?: string;
  onClose: () => void;
  onApply: (params: Record<string, unknown>) => void;
}

/** What a number field stores while typed: the empty text when emptied, else the parsed value. */
export function parseFieldText(type: 'integer' | 'number', text: string): number | '' {
  if (text === '') return '';
  return type === 'integer' ? Number.parseInt(text, 10) : Number.parseFloat(text);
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
  const seedText = seedKey(paramSeed);
  useEffect(() => {
    if (open && definition) setValues(mergeIndicatorParams(definition, paramSeed));
    // The seed is compared by content, not identity.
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
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    onApply(finishIndicatorParams(definition, values));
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
          const numeric = param.type;
          return (
            <Input
              key={param.key}
              inputSize="sm"
              type="number"
              label={param.label}
              min={param.min}
              max={param.max}
              step={param.step}
              value={
                value === undefined || value === null || (typeof value === 'number' && Number.isNaN(value))
                  ? ''
                  : String(value)
              }
              onChange={(event) => set(param.key, parseFieldText(numeric, event.target.value))}
            />
          );
        })}
      </form>
    </Modal>
  );
}
