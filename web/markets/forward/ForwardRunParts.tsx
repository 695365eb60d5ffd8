// The forward-run side's components as the markets draw them: whatever the slot holds, or nothing while
// the slot is empty.

import type { ComponentType } from 'react';
import {
  forwardRunServices,
  type AttachedAlgosListProps,
  type ChartForwardRunProps,
  type ForwardRunServices,
  type ForwardTestAlgoModalProps,
} from './forwardRunSlot';

function fromSlot<P extends object>(name: keyof ForwardRunServices) {
  function SlotPart(props: P) {
    const Part = forwardRunServices()[name] as ComponentType<P> | undefined;
    return Part ? <Part {...props} /> : null;
  }
  SlotPart.displayName = `Slot(${String(name)})`;
  return SlotPart;
}

export const AttachedAlgosListSlot = fromSlot<AttachedAlgosListProps>('AttachedAlgosList');
export const ForwardTestAlgoModalSlot = fromSlot<ForwardTestAlgoModalProps>('ForwardTestAlgoModal');
export const ForwardRunLogsPanelSlot = fromSlot<object>('ForwardRunLogsPanel');
export const ChartForwardRunSlot = fromSlot<ChartForwardRunProps>('ChartForwardRunPart');
