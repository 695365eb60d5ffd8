// The "Add package" dialog: checks the name, then installs through the engine; a failure is written to the
// output panel and toasted, and the dialog stays open with the text for another try.

import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Button, friendlyErrorMessage, Input, Modal, toastError } from '../../frame';
import { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { packageNameError } from './idePackagesClient';
import { EMPTY_PACKAGE_NAME_TEXT, useOrvantelixIdePackages } from './OrvantelixIdePackagesProvider';

export const INSTALL_FAILED_TEXT = 'Could not install package.';

export const installFailedLine = (typed: string, error: string) => `Package install failed (${typed}): ${error}`;

export interface AddIdePackageModalProps {
  open: boolean;
  onClose(): void;
}

export function AddIdePackageModal({ open, onClose }: AddIdePackageModalProps) {
  const { addPackage } = useOrvantelixIdePackages();
  const { appendOutputLine, clearOutputErrors } = useOrvantelixOutputPanel();
  const [text, setText] = useState('');
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open]);

  const close = () => {
    setText('');
    setFieldError(null);
    setBusy(false);
    onClose();
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    setFieldError(null);
    const typed = text.trim();
    if (typed === '') {
      setFieldError(EMPTY_PACKAGE_NAME_TEXT);
      return;
    }
    const refusal = packageNameError(typed);
    if (refusal !== null) {
      setFieldError(refusal);
      return;
    }
    clearOutputErrors();
    setBusy(true);
    let error: string | null;
    try {
      const result = await addPackage(typed);
      error = result.ok ? null : result.error || INSTALL_FAILED_TEXT;
    } catch (thrown) {
      error = (thrown instanceof Error ? thrown.message : '') || INSTALL_FAILED_TEXT;
    }
    if (error === null) {
      close();
      return;
    }
    appendOutputLine(installFailedLine(typed, error), { variant: 'error' });
    toastError(friendlyErrorMessage(error, { fallback: INSTALL_FAILED_TEXT }));
    setBusy(false);
  };

  return (
    <Modal
      open={open}
      onClose={close}
      size="sm"
      title="Add package"
      description="Install a PyPI package into this Orvantelix IDE environment. You can import it in your script after installation."
      footer={
        <div className="flex w-full justify-end gap-3">
          <Button variant="secondary" size="sm" disabled={busy} onClick={close}>
            Cancel
          </Button>
          <Button variant="primary" size="sm" isLoading={busy} onClick={() => void submit()}>
            Add
          </Button>
        </div>
      }
    >
      <form onSubmit={(event) => void submit(event)} noValidate>
        <Input
          ref={field}
          label="Package name"
          placeholder="e.g. pandas, numpy"
          value={text}
          disabled={busy}
          error={fieldError ?? undefined}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setText(event.target.value);
            setFieldError(null);
          }}
        />
      </form>
    </Modal>
  );
}
