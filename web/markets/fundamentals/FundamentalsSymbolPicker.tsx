// Chooses the symbol whose fundamentals a chart tab shows, from the data service's catalogue.

import { useEffect, useMemo, useState } from 'react';
import { Button, loadSymbolCatalog, Modal, SearchableSelect, SymbolCatalogStore, type SelectItem } from '../../frame';
import { FundamentalsSymbolPickerStyles } from './fundamentalsStyles';

/** Catalogue entries as names: file endings removed, one per name ignoring case (the first met), sorted. */
export function catalogSymbolOptions(entries: readonly unknown[]): string[] {
  const byUpper = new Map<string, string>();
  for (const entry of entries) {
    if (typeof entry !== 'string') continue;
    const name = entry
      .trim()
      .replace(/\.json\.gz$/i, '')
      .replace(/\.json$/i, '');
    if (name === '' || byUpper.has(name.toUpperCase())) continue;
    byUpper.set(name.toUpperCase(), name);
  }
  return [...byUpper.values()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** What saving a choice passes on: null clears the override when the choice is the tab's own ticker. */
export function pickerSaveValue(choice: string, autoSymbol: string): string | null {
  const auto = autoSymbol.trim();
  return auto !== '' && auto.toUpperCase() === choice.toUpperCase() ? null : choice;
}

export interface FundamentalsSymbolPickerProps {
  open: boolean;
  onClose: () => void;
  currentSymbol: string;
  autoSymbol: string;
  hasOverride?: boolean;
  onSave: (symbol: string | null) => void;
}

export function FundamentalsSymbolPicker({
  open,
  onClose,
  currentSymbol,
  autoSymbol,
  hasOverride = false,
  onSave,
}: FundamentalsSymbolPickerProps) {
  const symbols = SymbolCatalogStore((s) => s.symbols);
  const loading = SymbolCatalogStore((s) => s.loading);
  const loaded = SymbolCatalogStore((s) => s.loaded);
  const current = currentSymbol.trim();
  const [choice, setChoice] = useState(current);

  useEffect(() => {
    if (open) void loadSymbolCatalog();
  }, [open]);
  useEffect(() => {
    if (open) setChoice(current);
  }, [open, current]);

  const items = useMemo<SelectItem[]>(
    () => catalogSymbolOptions(symbols).map((name) => ({ id: name, label: name })),
    [symbols],
  );
  const trimmedChoice = choice.trim();
  const canSave = trimmedChoice !== '' && trimmedChoice !== current;
  const auto = autoSymbol.trim();

  const save = () => {
    if (trimmedChoice === '') return;
    onSave(pickerSaveValue(trimmedChoice, auto));
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="sm"
      title="Change fundamentals symbol"
      description={`Pick the symbol used to load fundamentals on this chart.${auto !== '' ? ` Auto-detected: ${auto}.` : ''}`}
      className={FundamentalsSymbolPickerStyles.panel}
      bodyClassName={FundamentalsSymbolPickerStyles.body}
      footer={
        <div className={FundamentalsSymbolPickerStyles.footer}>
          <div>
            {hasOverride && (
              <Button
                variant="tertiary"
                size="sm"
                onClick={() => {
                  onSave(null);
                  onClose();
                }}
              >
                Reset to auto
              </Button>
            )}
          </div>
          <div className="flex gap-2">
            <Button variant="secondary" size="sm" onClick={onClose}>
              Cancel
            </Button>
            <Button variant="primary" size="sm" disabled={!canSave} onClick={save}>
              Save
            </Button>
          </div>
        </div>
      }
    >
      <SearchableSelect
        label="Fundamentals symbol"
        required
        items={items}
        value={choice}
        onValueChange={setChoice}
        placeholder={loading ? 'Loading symbols…' : 'Select a symbol'}
        searchPlaceholder="Search symbols…"
        disabled={loading || (loaded && items.length === 0)}
      />
    </Modal>
  );
}
