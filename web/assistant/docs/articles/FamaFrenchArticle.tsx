import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, FieldGroupLabel, PillRow, type ArticleProps } from '../articleParts';

export const famaFrenchDatasetKeys = ['ff3_monthly', 'ff5_monthly'] as const;

export const ff3FactorFields = ['Mkt-RF', 'SMB', 'HML', 'RF'] as const;

export const ff5ExtraFactorFields = ['RMW', 'CMA'] as const;

export const famaFrenchQuickStartCode = `from orvantelix import fama_french


def on_bar(bar_index, bar, fundamentals=None):
    zv = fama_french.zv
    if zv is None:
        return
    row = zv.latest_row("ff3_monthly")
    if row:
        print(row["Mkt-RF"], row["SMB"], row["HML"])
`;

export const famaFrenchRowShapeCode = `# rows is a dict keyed by YYYYMM, not a list.
ff3_rows = zv.datasets["ff3_monthly"]["rows"]

# Values are decimal strings, e.g. "0.028900" for "Mkt-RF"; use float() for arithmetic.
row = ff3_rows["192607"]
mkt_rf = float(row["Mkt-RF"])

# Preferred:
latest = zv.latest_row("ff3_monthly")  # yyyymm, "Mkt-RF", "SMB", "HML", "RF"
april = zv.row("ff3_monthly", "202604")
history = zv.rows_chronological("ff5_monthly")  # oldest first, each row with its yyyymm

# rows[0] or rows[-1] fails with a TypeError on the dict.
`;

export const famaFrenchForwardCode = `# Forward runs use the same pattern; the checkbox is on by default in the algo parameters.
# Read fama_french.zv inside on_bar, on_tick or on_timer, never through a top-level import of zv.
`;

export function FamaFrenchArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Fama-French factors">
        Global monthly Fama-French factor returns, loaded once per backtest or forward run. Strategies read{' '}
        <C>orvantelix.fama_french.zv</C>; there is no <C>factors</C> callback argument.
      </DocIntro>
      <DocSection title="vs fundamentals">
        <ul>
          <li>
            Fundamentals are per-ticker files passed as the <C>fundamentals</C> callback argument.
          </li>
          <li>
            The Fama-French data is one global payload, read through <C>fama_french.zv.raw</C> or <C>.datasets</C>.
          </li>
          <li>
            The chart&apos;s Factor Exposure (the FF3 and FF5 regression) exists only in the interface: strategies get the
            raw monthly rows, not regression output.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Enable in the UI">
        <ul>
          <li>
            In Run backtest the checkbox &quot;Include Fama-French factors (global)&quot; is on by default; unticking it
            leaves the factors block out of what is sent to the engine.
          </li>
          <li>The chart forward test has the same checkbox in Algo Trading Parameters, on by default.</li>
          <li>
            Saved <C>.zvs</C> presets can store <C>includeFactors: true</C>.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Quick start">
        <CodeBlock tight>{famaFrenchQuickStartCode}</CodeBlock>
      </DocSection>
      <DocSection title="Row shape (YYYYMM dict)">
        <CodeBlock tight>{famaFrenchRowShapeCode}</CodeBlock>
      </DocSection>
      <DocSection title="Core API">
        <ul>
          <li>
            <C>fama_french.zv</C> is the module singleton, <C>None</C> when nothing is loaded.
          </li>
          <li>
            <C>zv.raw</C> is the full open-french JSON (<C>source</C>, <C>updatedAt</C>, <C>datasets</C>).
          </li>
          <li>
            <C>zv.datasets</C> maps a dataset id to its column and row objects.
          </li>
          <li>
            <C>rows</C> is a dict keyed by <C>YYYYMM</C>: read it with <C>zv.latest_row(&quot;ff3_monthly&quot;)</C> or{' '}
            <C>zv.row(&quot;ff3_monthly&quot;, &quot;202604&quot;)</C>.
          </li>
          <li>
            <C>zv.rows_chronological(&quot;ff3_monthly&quot;)</C> is the oldest-first list with <C>yyyymm</C> on each row.
          </li>
          <li>
            <C>zv.updated_at</C> is the UTC datetime parsed from <C>updatedAt</C>.
          </li>
          <li>
            <C>runtime.zv_fama_french</C> is the same instance, a second way in.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Dataset keys">
        <PillRow items={famaFrenchDatasetKeys} />
      </DocSection>
      <DocSection title="Typical row fields">
        <FieldGroupLabel>FF3</FieldGroupLabel>
        <PillRow items={ff3FactorFields} />
        <FieldGroupLabel>FF5 extras</FieldGroupLabel>
        <PillRow items={ff5ExtraFactorFields} />
      </DocSection>
      <DocSection title="Forward runs">
        <CodeBlock tight>{famaFrenchForwardCode}</CodeBlock>
      </DocSection>
      <DocSection title="Guards">
        <ul>
          <li>
            Use <C>from orvantelix import fama_french</C> and then <C>fama_french.zv</C> inside callbacks, not{' '}
            <C>from orvantelix.fama_french import zv</C> at the top of the file.
          </li>
          <li>
            Always check <C>fama_french.zv is not None</C> before reading datasets.
          </li>
          <li>
            Never use <C>rows[0]</C> or <C>rows[-1]</C>: <C>dataset[&quot;rows&quot;]</C> is a dict keyed by <C>YYYYMM</C>.
          </li>
          <li>
            Load failures are written to standard error (for example <C>factors load failed:</C>) and show in the IDE&apos;s
            output.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
