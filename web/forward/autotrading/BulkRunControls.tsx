// The edit, delete and stop actions of a bulk job and their confirmations, shared by the local job's card and
// the cloud runner's card. Only where the job lives differs: this machine or the user's cloud runner.
import type { ReactElement } from 'react';
import { Button, ConfirmDialog, Edit2, StopCircle, Trash } from '../../frame';

export type BulkRunPlace = 'local' | 'cloud';

interface PlaceTexts {
  editTitleWhileRunning: string;
  deleteTitle: string;
  stopDescription: string;
  deleteDescription: string;
  /** The cloud card shows icons on its actions and in its confirmations; the local card does not. */
  icons: boolean;
}

const editTitleAnyState =
  'Opens the bulk run editor. Saving stops the current job (if running) and starts again with your changes.';

const placeTexts: Readonly<Record<BulkRunPlace, PlaceTexts>> = {
  local: {
    editTitleWhileRunning: editTitleAnyState,
    deleteTitle: 'Clears persisted bulk state on this machine and removes this job from the list',
    stopDescription:
      'Stops the batch scheduler. In-flight work for the current symbol may finish; progress is written to disk so you can edit or resume later from the saved bulk configuration.',
    deleteDescription:
      'Stops the job if it is running, clears persisted bulk state on this machine, and removes this job from the list. This cannot be undone.',
    icons: false,
  },
  cloud: {
    editTitleWhileRunning: 'Opens the bulk run editor. Saving stops the current job and starts again with your changes.',
    deleteTitle: 'Clears persisted bulk state on your cloud runner and removes this job from the list',
    stopDescription:
      'Stops the cloud batch scheduler. In-flight work for the current symbol may finish; progress is saved on the runner so you can edit or restart later.',
    deleteDescription:
      'Stops the job if it is running, clears persisted bulk state on your cloud runner, and removes this job from the list. This cannot be undone.',
    icons: true,
  },
};

const iconOf = (place: BulkRunPlace, icon: ReactElement): ReactElement | undefined =>
  placeTexts[place].icons ? icon : undefined;

interface ActionProps {
  place: BulkRunPlace;
  disabled: boolean;
  onClick(): void;
}

interface ActionLook {
  variant: 'secondary' | 'danger';
  icon: ReactElement;
  label: string;
  title: string;
  text: string;
}

function ActionButton({ place, disabled, onClick, look }: ActionProps & { look: ActionLook }) {
  return (
    <Button
      size="sm"
      variant={look.variant}
      icon={iconOf(place, look.icon)}
      aria-label={look.label}
      title={look.title}
      disabled={disabled}
      onClick={onClick}
    >
      {look.text}
    </Button>
  );
}

export function EditBulkRunButton({ running, ...action }: ActionProps & { running: boolean }) {
  const look: ActionLook = {
    variant: 'secondary',
    icon: <Edit2 size={14} />,
    label: 'Edit bulk run and restart with new options',
    title: running ? placeTexts[action.place].editTitleWhileRunning : editTitleAnyState,
    text: 'Edit run',
  };
  return <ActionButton {...action} look={look} />;
}

export function DeleteBulkRunButton(action: ActionProps) {
  const look: ActionLook = {
    variant: 'danger',
    icon: <Trash size={14} />,
    label: 'Delete bulk forward run and saved configuration',
    title: placeTexts[action.place].deleteTitle,
    text: 'Delete run',
  };
  return <ActionButton {...action} look={look} />;
}

export function StopBulkRunButton({ stopping, ...action }: ActionProps & { stopping: boolean }) {
  const look: ActionLook = {
    variant: 'danger',
    icon: <StopCircle size={14} />,
    label: 'Stop bulk forward run',
    title: 'Stop bulk forward run',
    text: stopping ? 'Stopping…' : 'Stop bulk run',
  };
  return <ActionButton {...action} look={look} />;
}

/** One confirmation's state: shown or not, its action running, and what Cancel and the confirm button do. */
export interface BulkConfirmation {
  open: boolean;
  busy: boolean;
  onClose(): void;
  onConfirm(): void;
}

export function BulkRunConfirmations({
  place,
  stop,
  remove,
}: {
  place: BulkRunPlace;
  stop: BulkConfirmation;
  remove: BulkConfirmation;
}) {
  const texts = placeTexts[place];
  const dialogs = [
    {
      state: stop,
      intent: 'warning',
      icon: <StopCircle size={20} />,
      title: 'Stop bulk forward run?',
      description: texts.stopDescription,
      confirmLabel: 'Stop run',
    },
    {
      state: remove,
      intent: 'destructive',
      icon: <Trash size={20} />,
      title: 'Delete bulk forward run?',
      description: texts.deleteDescription,
      confirmLabel: 'Delete',
    },
  ] as const;
  return (
    <>
      {dialogs.map(({ state, icon, ...dialog }) => (
        <ConfirmDialog key={dialog.confirmLabel} {...state} icon={iconOf(place, icon)} {...dialog} />
      ))}
    </>
  );
}
