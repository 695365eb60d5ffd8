// A small backtest form with the Load/Save row of the run dialogs, for the browser tests: Save writes the
// form through the backtest builder, Load lays a preset over it through the backtest applier.

import { useState } from 'react';
import {
  applyBacktestPreset,
  backtestPresetSettings,
  RunConfigFileActions,
  scriptParamNames,
  type ScriptParamSetting,
} from '../workspace';
import { chartTimeframeOptions } from '../markets';
import '../frame/styles.css';
import { mountGalleryPage } from './mountPage';

const script = 'from orvantelix.inputs import params\n\nfast = params.fast\n';

interface BacktestForm {
  symbols: string[];
  assetType: string;
  ohlcvSource: string;
  startDate: string;
  timeframeAlpaca: string;
  timeframeB2: string;
  inputParamsByName: Record<string, ScriptParamSetting>;
}

const initialForm: BacktestForm = {
  symbols: ['SPY'],
  assetType: 'equity',
  ohlcvSource: 'alpaca',
  startDate: '2024-01-01',
  timeframeAlpaca: '1D',
  timeframeB2: 'd',
  inputParamsByName: { fast: { type: 'int', value: '5', optStep: '', optMax: '' } },
};

function BacktestFormStandIn() {
  const [form, setForm] = useState(initialForm);
  const fast = form.inputParamsByName.fast ?? { type: 'int', value: '', optStep: '', optMax: '' };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, padding: 16, maxWidth: 420 }}>
      <RunConfigFileActions
        kind="backtest"
        onSaveSettings={() => backtestPresetSettings(form)}
        onLoadSettings={(settings) =>
          setForm((current) =>
            applyBacktestPreset(settings, current, {
              paramNames: scriptParamNames(script),
              dataSource: current.ohlcvSource === 'b2' ? 'b2' : 'alpaca',
              chartTimeframes: chartTimeframeOptions,
            }),
          )
        }
      />
      <label>
        Symbols{' '}
        <input
          value={form.symbols.join(', ')}
          onChange={(event) => setForm({ ...form, symbols: event.target.value.split(',').map((s) => s.trim()) })}
        />
      </label>
      <label>
        Start date <input value={form.startDate} onChange={(event) => setForm({ ...form, startDate: event.target.value })} />
      </label>
      <label>
        Timeframe{' '}
        <select value={form.timeframeAlpaca} onChange={(event) => setForm({ ...form, timeframeAlpaca: event.target.value })}>
          {chartTimeframeOptions.map((option) => (
            <option key={option.key} value={option.key}>
              {option.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        fast{' '}
        <input
          value={fast.value}
          onChange={(event) =>
            setForm({
              ...form,
              inputParamsByName: { ...form.inputParamsByName, fast: { ...fast, value: event.target.value } },
            })
          }
        />
      </label>
      <output aria-label="Asset type">{form.assetType}</output>
    </div>
  );
}

mountGalleryPage(<BacktestFormStandIn />);
