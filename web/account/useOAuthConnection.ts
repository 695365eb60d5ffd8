// The broker OAuth flow as the trading accounts table runs it: the connect dialog and the sign-in notice,
// the return from the broker in the page's query, and the two polls that notice a finished sign-in.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { loadTradingAccounts, remoteServerBaseUrl, toastError, useAppStore, type TradingAccount } from '../frame';
import {
  closeOAuthWindowsInShell,
  DialogOpenPoll,
  completePendingOAuthAccount,
  readOAuthReturn,
  reopenOAuthWindow,
  withoutOAuthReturn,
} from './oauthConnection';
import { endOAuthConnection, oauthFailureText, takeOAuthReturn } from './oauthReturnGate';
import { toastAccountError } from './tradingAccountsModel';

export const noticePollMs = 2000;
export const dialogPollMs = 1200;
export const completeFailedText = 'Could not complete Alpaca OAuth.';
export const resetFailedText = 'Could not reset Alpaca sign-in.';

function originOf(address: string): string {
  try {
    return new URL(address).origin;
  } catch {
    return address;
  }
}

export function useOAuthConnection() {
  const setAccounts = useAppStore((state) => state.setAccounts);
  const location = useLocation();
  const navigate = useNavigate();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [noticeVisible, setNoticeVisible] = useState(false);
  const [authorizeUrl, setAuthorizeUrl] = useState('');
  const [resetting, setResetting] = useState(false);
  const completing = useRef(false);
  const serverOrigin = useMemo(() => originOf(remoteServerBaseUrl), []);

  // The dialog-open poll (it ignores the flow's own removal of OAuth accounts).
  const closeOnChange = useRef<(accounts: TradingAccount[]) => void>(() => undefined);
  closeOnChange.current = (accounts) => {
    setAccounts(accounts);
    setDialogOpen(false);
    setNoticeVisible(false);
    void closeOAuthWindowsInShell();
  };
  const [dialogPoll] = useState(
    () =>
      new DialogOpenPoll(
        () => loadTradingAccounts({ forceReload: true }),
        (accounts) => closeOnChange.current(accounts),
      ),
  );

  const openDialog = useCallback(() => setDialogOpen(true), []);
  const closeDialog = useCallback(() => setDialogOpen(false), []);

  useEffect(() => {
    if (!dialogOpen) return;
    dialogPoll.snapshotOf(useAppStore.getState().accounts);
    const timer = setInterval(() => void dialogPoll.tick(), dialogPollMs);
    return () => {
      clearInterval(timer);
      dialogPoll.close();
    };
  }, [dialogOpen, dialogPoll]);

  // Notice poll: attempts may overlap; the store's one queue and the id check keep records single.
  useEffect(() => {
    if (!noticeVisible) return;
    let live = true;
    const timer = setInterval(() => {
      completePendingOAuthAccount({ withRetry: false }).then(
        (result) => {
          if (!live || !result.success) return;
          endOAuthConnection();
          setNoticeVisible(false);
          setDialogOpen(false);
          void closeOAuthWindowsInShell();
        },
        () => undefined,
      );
    }, noticePollMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [noticeVisible]);

  // The return from the broker, on arrival and at each change of the query: its keys leave the query in any
  // case, and it is acted on only when it ends a connection this app started.
  useEffect(() => {
    const back = readOAuthReturn(location.search);
    if (back === null) return;
    void navigate({ pathname: location.pathname, search: withoutOAuthReturn(location.search) }, { replace: true });
    if (!takeOAuthReturn()) return;
    setDialogOpen(false);
    setNoticeVisible(false);
    void closeOAuthWindowsInShell();
    if (back.result === 'error') {
      toastError(oauthFailureText(back.reason));
      return;
    }
    if (completing.current) return;
    completing.current = true;
    completePendingOAuthAccount({ withRetry: true })
      .then(
        (result) => {
          if (!result.success) toastAccountError(result.error, completeFailedText);
        },
        () => toastAccountError(completeFailedText, completeFailedText),
      )
      .finally(() => {
        completing.current = false;
      });
  }, [location.pathname, location.search, navigate]);

  const reset = useCallback(async () => {
    setResetting(true);
    try {
      await reopenOAuthWindow(authorizeUrl);
    } catch (error) {
      toastAccountError(error instanceof Error ? error.message : error, resetFailedText);
    } finally {
      setResetting(false);
    }
  }, [authorizeUrl]);

  return {
    dialogOpen,
    openDialog,
    closeDialog,
    noticeVisible,
    dismissNotice: () => setNoticeVisible(false),
    authorizeUrl,
    resetting,
    reset,
    serverOrigin,
    dialogProps: {
      open: dialogOpen,
      onClose: closeDialog,
      onAuthBrowserOpened: ({ authorizeUrl: url }: { authorizeUrl: string }) => {
        setAuthorizeUrl(url);
        setNoticeVisible(true);
      },
      onOAuthConnectionsRemoved: (accounts: TradingAccount[]) => {
        setAccounts(accounts);
        dialogPoll.snapshotOf(accounts);
      },
      onBusyChange: (busy: boolean) => dialogPoll.setBusy(busy),
    },
  };
}
