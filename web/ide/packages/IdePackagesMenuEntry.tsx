// The Packages entry of the IDE menu bar: its button, the dropdown and the two dialogs it opens. Outside the
// IDE page, where no packages are provided, there is no entry.

import { useRef, useState } from 'react';
import { Button } from '../../frame';
import { AddIdePackageModal } from './AddIdePackageModal';
import { IdePackagesMenu, type PackageChoice } from './IdePackagesMenu';
import { useOptionalIdePackages } from './OrvantelixIdePackagesProvider';
import { RemoveIdePackageModal } from './RemoveIdePackageModal';

export function IdePackagesMenuEntry() {
  const packages = useOptionalIdePackages();
  const button = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<DOMRect | null | undefined>(undefined);
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<PackageChoice | null>(null);
  const [removeOpen, setRemoveOpen] = useState(false);
  if (packages === null) return null;

  const open = anchor !== undefined;
  return (
    <>
      <Button
        ref={button}
        size="xs"
        variant="tertiary"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setAnchor(open ? undefined : (button.current?.getBoundingClientRect() ?? null))}
      >
        Packages
      </Button>
      {open ? (
        <IdePackagesMenu
          anchorRect={anchor}
          onClose={() => setAnchor(undefined)}
          onRequestAddPackage={() => {
            setAnchor(undefined);
            setAdding(true);
          }}
          onRequestRemovePackage={(pkg) => {
            setAnchor(undefined);
            setRemoving(pkg);
            setRemoveOpen(true);
          }}
        />
      ) : null}
      <AddIdePackageModal open={adding} onClose={() => setAdding(false)} />
      <RemoveIdePackageModal open={removeOpen} onClose={() => setRemoveOpen(false)} packageToRemove={removing} />
    </>
  );
}
