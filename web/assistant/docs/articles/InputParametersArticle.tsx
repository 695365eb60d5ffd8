import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, type ArticleProps } from '../articleParts';

export const inputParametersUsageCode = `from orvantelix.inputs import params

# Each input on a line with a literal params.NAME, so the Run dialog lists it.
MA_PERIOD = params.MA_PERIOD if hasattr(params, "MA_PERIOD") else 24
MAX_OPEN_LONGS = params.MAX_OPEN_LONGS if hasattr(params, "MAX_OPEN_LONGS") else 3
`;

export function InputParametersArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Input Parameters">
        The strategy&apos;s input values for IDE backtests are exposed through <C>params</C>. The values from the Run dialog
        are applied before the script runs, so the script can read them at import time.
      </DocIntro>
      <DocSection title="What It Is">
        <ul>
          <li>
            <C>params</C> holds the names and values configured in the Script tab of the backtest dialog.
          </li>
          <li>Each name must be a valid Python identifier.</li>
          <li>Values are coerced to int, float, bool or string according to the type picked in the interface.</li>
        </ul>
      </DocSection>
      <DocSection title="Usage In Strategy Code">
        <p>
          Import <C>params</C>, then bind each input on a line that contains a literal <C>params.YOUR_NAME</C> (required for
          the Run dialog to list it). Use <C>hasattr</C> and an <C>else</C> default where the value may be missing outside a
          backtest.
        </p>
        <CodeBlock>{inputParametersUsageCode}</CodeBlock>
      </DocSection>
      <DocSection title="How The UI Discovers Parameters">
        <ul>
          <li>
            The script must contain <C>from orvantelix.inputs import params</C> (the older forms{' '}
            <C>from ide.inputs_module import params</C> and <C>from orvantelix.inputs_module import params</C> still count).
          </li>
          <li>
            The application scans the script&apos;s text for the attribute pattern <C>params.YOUR_NAME</C>;{' '}
            <C>getattr(params, …)</C> alone does not register a name.
          </li>
          <li>The names found are listed in the Script tab when Run backtest is opened.</li>
          <li>There is no separate schema file: the names come from the code.</li>
        </ul>
      </DocSection>
      <DocSection title="When It Applies">
        <ul>
          <li>Backtests and optimisation runs use the values set in the Run dialog.</li>
          <li>
            Quick script runs from the editor, without a backtest, do not load the dialog&apos;s values, so the code keeps
            defaults where it needs them.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
