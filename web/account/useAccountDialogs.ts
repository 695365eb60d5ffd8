// The dialogs the table's row actions open: Edit and Delete (on the chosen account), Details (with the broker's
// details while they load) and data sharing.
import { useState } from 'react';
import type { TradingAccount } from '../frame';
import { readAccountDetails } from './tradingAccountFlows';
import { withoutSecrets } from './tradingAccountsModel';

export function useAccountDialogs() {
  const [chosenId, setChosenId] = useState('');
  const [chosenName, setChosenName] = useState('');
  const [editOpen, setEditOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [details, setDetails] = useState<unknown>(undefined);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const [sharingRecord, setSharingRecord] = useState<TradingAccount | null>(null);

  const choose = (record: TradingAccount) => {
    setChosenId(record.id);
    setChosenName(record.name);
  };

  const openEdit = (record: TradingAccount) => {
    choose(record);
    setEditOpen(true);
  };

  const openDelete = (record: TradingAccount) => {
    choose(record);
    setDeleteOpen(true);
  };

  /** Shows the stored record at once, then the broker's details when they can be read. */
  const openDetails = async (record: TradingAccount) => {
    setChosenName(record.name);
    setDetailsOpen(true);
    setDetailsLoading(true);
    setDetails(withoutSecrets(record));
    try {
      const fresh = await readAccountDetails(record);
      if (fresh !== null) setDetails(fresh);
    } finally {
      setDetailsLoading(false);
    }
  };

  const closeAll = () => {
    setEditOpen(false);
    setDeleteOpen(false);
    setDetailsOpen(false);
    setSharingRecord(null);
  };

  const closeDelete = () => {
    setDeleteOpen(false);
    setEditOpen(false);
  };

  return {
    chosenId,
    chosenName,
    setChosenName,
    editOpen,
    deleteOpen,
    detailsOpen,
    details,
    detailsLoading,
    sharingRecord,
    openEdit,
    openDelete,
    openDetails,
    openSharing: setSharingRecord,
    closeDetails: () => setDetailsOpen(false),
    closeDelete,
    closeAll,
  };
}
