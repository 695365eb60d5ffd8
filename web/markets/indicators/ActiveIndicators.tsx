// The chips of the tab's indicators: a click edits one, its cross removes that one at once.
import { CloseIcon } from '../../frame';
import { AlgoChipStyles } from './AlgoChipStyles';
import { formatIndicatorLabel } from './indicatorInput';
import type { IndicatorInstance } from '../tabs/chartTabModel';
import { useChartTabStore } from '../tabs/chartTabStore';

export interface ActiveIndicatorsProps {
  chartTabId: string | null;
  indicators?: readonly IndicatorInstance[];
  onRequestEdit: (index: number, instance: IndicatorInstance) => void;
}

export function ActiveIndicators({ chartTabId, indicators = [], onRequestEdit }: ActiveIndicatorsProps) {
  const removeChartTabIndicatorAt = useChartTabStore((s) => s.removeChartTabIndicatorAt);
  if (!chartTabId || indicators.length === 0) return null;
  return (
    <div role="group" aria-label="Active indicators" className={AlgoChipStyles.wrap}>
      {indicators.map((instance, index) => {
        const label = formatIndicatorLabel(instance.indicatorId, instance.params ?? {});
        return (
          <div key={`${instance.indicatorId}:${index}`} className={AlgoChipStyles.chip} title={label}>
            <button
              type="button"
              className={AlgoChipStyles.chipMain}
              aria-label={`Edit ${label}`}
              onClick={() => onRequestEdit(index, instance)}
            >
              <span className={AlgoChipStyles.label}>{label.toUpperCase()}</span>
            </button>
            <button
              type="button"
              className={AlgoChipStyles.close}
              aria-label={`Remove ${label}`}
              onClick={(event) => {
                event.stopPropagation();
                removeChartTabIndicatorAt(chartTabId, index);
              }}
            >
              <CloseIcon className={AlgoChipStyles.closeIcon} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
