// The "Remove package" confirmation: the engine uninstalls, a refusal is toasted and keeps the dialog open.

import { ConfirmActionDialog, toastError } from '../../frame';
import type { PackageChoice } from './IdePackagesMenu';
import { useOrvantelixIdePackages } from './OrvantelixIdePackagesProvider';

export const REMOVE_FAILED_TEXT = 'Could not remove package.';

export function removePackageDescription(pkg: PackageChoice | null): string {
  if (pkg === null) return '';
  const version = pkg.version === '' ? '' : ` (${pkg.version})`;
  return `Are you sure you want to uninstall ${pkg.name}${version} from the IDE environment? This cannot be undone.`;
}

export interface RemoveIdePackageModalProps {
  open: boolean;
  onClose(): void;
  packageToRemove: PackageChoice | null;
}

export function RemoveIdePackageModal({ open, onClose, packageToRemove }: RemoveIdePackageModalProps) {
  const { removePackage } = useOrvantelixIdePackages();
  return (
    <ConfirmActionDialog
      open={open}
      onClose={onClose}
      title="Remove package"
      confirmLabel="Remove"
      description={removePackageDescription(packageToRemove)}
      onConfirm={async () => {
        if (packageToRemove === null) return;
        const result = await removePackage(packageToRemove.name);
        if (result.ok) return;
        const error = result.error !== '' ? result.error : REMOVE_FAILED_TEXT;
        toastError(error);
        throw new Error(error);
      }}
    />
  );
}
