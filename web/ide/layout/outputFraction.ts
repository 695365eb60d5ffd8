import { safeStorage } from '../../workspace';

export const outputFractionKey = 'vaskel-dor-orvantelix-output-fraction';
export const defaultOutputFraction = 0.35;
export const minOutputPanelPx = 120;
export const minWorkbenchRowPx = 180;

/** The bottom panel's share of the area: at least 120 px, leaving the workbench 180 px where the area allows. */
export function clampOutputFraction(fraction: number, areaHeight: number): number {
  if (!(Number.isFinite(areaHeight) && areaHeight > 0)) return fraction;
  const min = minOutputPanelPx / areaHeight;
  const max = Math.max(min, (areaHeight - minWorkbenchRowPx) / areaHeight);
  return Math.min(max, Math.max(min, fraction));
}

/** The stored fraction as it is (clamped once the area is measured); 0.35 when none, not a number, or unreadable. */
export function readOutputFraction(storage: Pick<Storage, 'getItem'> | undefined = safeStorage()): number {
  try {
    const text = storage?.getItem(outputFractionKey);
    if (text === null || text === undefined || text.trim() === '') return defaultOutputFraction;
    const fraction = Number(text);
    return Number.isFinite(fraction) ? fraction : defaultOutputFraction;
  } catch {
    return defaultOutputFraction;
  }
}

export function writeOutputFraction(fraction: number, storage: Pick<Storage, 'setItem'> | undefined = safeStorage()) {
  try {
    storage?.setItem(outputFractionKey, String(fraction));
  } catch {
    // a fraction that cannot be stored is only lost at the next start
  }
}
