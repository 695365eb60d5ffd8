// One order asked of the broker while a dialog is open: again on every opening and whenever the target or the
// account changes. A load whose dialog closed, or whose target changed, before it finished is dropped.

import { useEffect, useState } from 'react';
import { errorToMessage, toastError, type TradingAccount } from '../../frame';
import { tradeActionErrorText, type BrokerOrder } from './snapshots';
import { callForAction, noBrokerToken, tradeBroker } from './tradeBroker';
import { hasBrokerCredentials } from './orderFormat';

export interface BrokerOrderLoad {
  loaded: BrokerOrder | null;
  loading: boolean;
  failed: boolean;
}

export function useBrokerOrder(
  open: boolean,
  orderId: string,
  account: TradingAccount | undefined,
  target?: unknown,
): BrokerOrderLoad {
  const [state, setState] = useState<BrokerOrderLoad>({ loaded: null, loading: false, failed: false });

  useEffect(() => {
    setState({ loaded: null, loading: false, failed: false });
    if (!open || !orderId || !account || !hasBrokerCredentials(account)) return;
    let current = true;
    setState({ loaded: null, loading: true, failed: false });
    const fail = (text: string) => {
      if (!current) return;
      toastError(text);
      setState({ loaded: null, loading: false, failed: true });
    };
    void (async () => {
      try {
        const answer = await callForAction(
          account,
          (apiKey, secret) => tradeBroker.getOrder(apiKey, secret, { orderId, account }),
          (token, paper) => tradeBroker.getOrderOAuth(token, { orderId, paper }),
        );
        if (!current) return;
        if (answer === null) fail(noBrokerToken);
        else if (answer.success !== true) fail(tradeActionErrorText(answer.error, 'Could not load order.'));
        else setState({ loaded: (answer.order as BrokerOrder) ?? {}, loading: false, failed: false });
      } catch (error) {
        fail(errorToMessage(error, 'Could not load order.'));
      }
    })();
    return () => {
      current = false;
    };
  }, [open, orderId, account, target]);

  return state;
}
