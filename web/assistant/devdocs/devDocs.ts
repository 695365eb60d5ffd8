// The developer documents: the assistant's knowledge base, appended to its system prompt in this order, each
// under its key. Imported as raw text at build time, so each text is its file byte for byte (CR LF included).

import README from './README.md?raw';
import IMPORTS from './IMPORTS.md?raw';
import RULES_FILE_SPLITTING from './RULES_FILE_SPLITTING.md?raw';
import RULES_NO_INIT_PY from './RULES_NO_INIT_PY.md?raw';
import BACKTEST_README from './BACKTEST_README.md?raw';
import BACKTEST_ENGINE from './BACKTEST_ENGINE.md?raw';
import BACKTEST_MODULE from './BACKTEST_MODULE.md?raw';
import IDE_BACKTEST_RUNNER from './IDE_BACKTEST_RUNNER.md?raw';
import RUNTIME from './RUNTIME.md?raw';
import INPUTS_MODULE from './INPUTS_MODULE.md?raw';
import ACCOUNT_MODULE from './ACCOUNT_MODULE.md?raw';
import OHLCV_MODULE from './OHLCV_MODULE.md?raw';
import INDICATOR_SERIES_MODULE from './INDICATOR_SERIES_MODULE.md?raw';
import FUNDAMENTALS_MODULE from './FUNDAMENTALS_MODULE.md?raw';
import FAMA_FRENCH_MODULE from './FAMA_FRENCH_MODULE.md?raw';
import RUN_CONFIG_ZVS from './RUN_CONFIG_ZVS.md?raw';

/** The documents' keys in their fixed order; each is also the document's file name without `.md`. */
export const devDocKeys = [
  'README',
  'IMPORTS',
  'RULES_FILE_SPLITTING',
  'RULES_NO_INIT_PY',
  'BACKTEST_README',
  'BACKTEST_ENGINE',
  'BACKTEST_MODULE',
  'IDE_BACKTEST_RUNNER',
  'RUNTIME',
  'INPUTS_MODULE',
  'ACCOUNT_MODULE',
  'OHLCV_MODULE',
  'INDICATOR_SERIES_MODULE',
  'FUNDAMENTALS_MODULE',
  'FAMA_FRENCH_MODULE',
  'RUN_CONFIG_ZVS',
] as const;

export type DevDocKey = (typeof devDocKeys)[number];

/** One developer document: its key and its markdown text. */
export interface DevDoc {
  readonly key: DevDocKey;
  readonly text: string;
}

const texts: Readonly<Record<DevDocKey, string>> = {
  README,
  IMPORTS,
  RULES_FILE_SPLITTING,
  RULES_NO_INIT_PY,
  BACKTEST_README,
  BACKTEST_ENGINE,
  BACKTEST_MODULE,
  IDE_BACKTEST_RUNNER,
  RUNTIME,
  INPUTS_MODULE,
  ACCOUNT_MODULE,
  OHLCV_MODULE,
  INDICATOR_SERIES_MODULE,
  FUNDAMENTALS_MODULE,
  FAMA_FRENCH_MODULE,
  RUN_CONFIG_ZVS,
};

/** The sixteen developer documents in their fixed order. */
export const devDocs: readonly DevDoc[] = Object.freeze(devDocKeys.map((key) => Object.freeze({ key, text: texts[key] })));
