// A tab that is dragged sideways by its grip, and the context a strip of them sorts in: the chart's and the
// editor's tab strips share this wiring and differ only in what a tab shows.

import {
  closestCenter,
  DndContext,
  type DragCancelEvent,
  type DragEndEvent,
  type DragStartEvent,
  type SensorDescriptor,
  type SensorOptions,
} from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import type { CSSProperties, HTMLAttributes, ReactNode } from 'react';
import { Button, type ButtonProps } from '../button';
import { CloseIcon } from '../form';
import { GripIcon } from '../icons/glyphs';

export interface SortableTabListProps {
  ids: readonly string[];
  sensors: SensorDescriptor<SensorOptions>[];
  onDragStart?(event: DragStartEvent): void;
  onDragEnd(event: DragEndEvent): void;
  onDragCancel?(event: DragCancelEvent): void;
  children: ReactNode;
}

/** Tabs inside sort among themselves along one row. */
export function SortableTabList({ ids, sensors, onDragStart, onDragEnd, onDragCancel, children }: SortableTabListProps) {
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={onDragCancel}
    >
      <SortableContext items={ids as string[]} strategy={horizontalListSortingStrategy}>
        {children}
      </SortableContext>
    </DndContext>
  );
}

/** Data attributes and the like of a tab's slot, the element that moves while dragged. */
export type SortableTabSlotProps = HTMLAttributes<HTMLDivElement> & Record<`data-${string}`, string | undefined>;

export interface SortableTabProps {
  id: string;
  isActive: boolean;
  /** The button's own properties besides its variant (accent when active), icons and press. */
  buttonProps?: Omit<ButtonProps, 'variant' | 'icon' | 'trailingIcon' | 'onClick' | 'children'> &
    Record<`data-${string}`, string | undefined>;
  slotProps?: SortableTabSlotProps;
  /** The slot's width; unset, the button's own. */
  width?: string;
  gripTestId: string;
  closeLabel: string;
  closeTitle?: string;
  closeTestId?: string;
  onSelect(): void;
  onClose(): void;
  children: ReactNode;
}

/** One tab: pressing it selects it, its grip drags it, its cross closes it without selecting. */
export function SortableTab({
  id,
  isActive,
  buttonProps,
  slotProps,
  width,
  gripTestId,
  closeLabel,
  closeTitle,
  closeTestId,
  onSelect,
  onClose,
  children,
}: SortableTabProps) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
  });
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    opacity: isDragging ? 0.5 : 1,
    zIndex: isDragging ? 10 : undefined,
    position: 'relative',
    flexShrink: 0,
    width,
  };
  return (
    <div ref={setNodeRef} {...slotProps} style={style}>
      <Button
        {...buttonProps}
        variant={isActive ? 'accent' : 'secondary'}
        onClick={onSelect}
        icon={
          <span
            ref={setActivatorNodeRef}
            data-testid={gripTestId}
            className="flex cursor-grab items-center"
            {...attributes}
            {...listeners}
            onClick={(event) => event.stopPropagation()}
          >
            <GripIcon width={12} height={12} />
          </span>
        }
        trailingIcon={
          <span
            role="button"
            tabIndex={-1}
            aria-label={closeLabel}
            title={closeTitle}
            data-testid={closeTestId}
            className="flex items-center"
            onClick={(event) => {
              event.stopPropagation();
              onClose();
            }}
          >
            <CloseIcon />
          </span>
        }
      >
        {children}
      </Button>
    </div>
  );
}
