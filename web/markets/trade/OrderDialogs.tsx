// The trade manager's dialogs that change what is at the broker: editing or cancelling an open order,
// closing a position whole or in part. Each dialog runs one request at a time; its caller's success handler
// runs before it closes.

import { useEffect, useState, type FormEvent } from 'react';
import {
  Button,
  errorToMessage,
  Input,
  Modal,
  NumberInput,
  readNumberText,
  toastError,
  useBusy,
  type ProxyAnswer,
  type TradingAccount,
  formatQuantity,
  formatUsd,
} from '../../frame';
import {
  buildCloseFields,
  buildReplaceFields,
  editTimeInForceOptions,
  isCryptoPairSymbol,
  normalizedOrderType,
  readReplacePrice,
  replaceFormFromOrder,
  replaceMessages,
  replacePriceFieldsOf,
  replaceQtyRules,
  replaceTrailRules,
  type CloseMode,
  type ReplaceField,
  type ReplaceForm,
} from './orderEdits';
import { tradeActionErrorText, type BrokerOrder, type BrokerPosition } from './snapshots';
import { useBrokerOrder } from './useBrokerOrder';
import { callForAction, noBrokerToken, tradeBroker } from './tradeBroker';
import { hasBrokerCredentials, isReplaceableOrderStatus, orderTypeLabel } from './orderFormat';

const fieldLabel = 'text-[11px] font-semibold tracking-wider text-[var(--color-text-tertiary)] uppercase';
const capitalised = (value: unknown) => {
  const text = typeof value === 'string' ? value : '';
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : '—';
};

function ReadOnlyValue({ label, value, wide }: { label: string; value: string; wide?: boolean }) {
  return (
    <div className={wide ? 'col-span-2' : undefined}>
      <div className={fieldLabel}>{label}</div>
      <div className="text-sm text-[var(--color-text-primary)]">{value}</div>
    </div>
  );
}

export interface EditOrderModalProps {
  open: boolean;
  onClose(): void;
  order: BrokerOrder | null;
  activeAccount: TradingAccount | undefined;
  onSuccess?(): unknown;
}

const emptyForm: ReplaceForm = {
  qty: '',
  timeInForce: 'day',
  limitPrice: '',
  stopPrice: '',
  trail: '',
  clientOrderId: '',
  loadedClientOrderId: '',
};

export function EditOrderModal({ open, onClose, order, activeAccount, onSuccess }: EditOrderModalProps) {
  const [formError, setFormError] = useState<string | null>(null);
  const [fieldError, setFieldError] = useState<{ field: ReplaceField; text: string } | null>(null);
  const [form, setForm] = useState<ReplaceForm>(emptyForm);
  const { busy: saving, run } = useBusy();
  const orderId = order && order.id !== undefined && order.id !== null ? String(order.id) : '';
  const { loaded, loading, failed: loadFailed } = useBrokerOrder(open, orderId, activeAccount);

  // Each load overwrites the fields (closing does not clear them) and clears the form's error.
  useEffect(() => {
    if (loading) {
      setFormError(null);
      setFieldError(null);
    }
  }, [loading]);
  useEffect(() => {
    if (loaded) setForm((previous) => replaceFormFromOrder(loaded, previous.timeInForce));
  }, [loaded]);

  const symbol = loaded?.symbol ?? order?.symbol;
  const tifOptions = editTimeInForceOptions(symbol);
  useEffect(() => {
    if (!tifOptions.some((option) => option.key === form.timeInForce)) {
      setForm((f) => ({ ...f, timeInForce: tifOptions[0]?.key ?? 'day' }));
    }
  }, [tifOptions, form.timeInForce]);

  const status = loaded?.status ?? order?.status;
  const replaceable = isReplaceableOrderStatus(status);
  const type = normalizedOrderType(loaded ?? order);
  const priceFields = replacePriceFieldsOf(type, loaded);
  const crypto = isCryptoPairSymbol(symbol);
  const filled = (v: unknown) => v !== undefined && v !== null && v !== '';
  const set = (field: keyof ReplaceForm) => (event: { target: { value: string } }) =>
    setForm((f) => ({ ...f, [field]: event.target.value }));
  const setNumber = (field: ReplaceField) => (text: string) => {
    setForm((f) => ({ ...f, [field]: text }));
    setFieldError((current) => (current?.field === field ? null : current));
  };
  const errorOf = (field: ReplaceField) => (fieldError?.field === field ? fieldError.text : undefined);
  const usable = Boolean(orderId && activeAccount && hasBrokerCredentials(activeAccount));

  const finish = async (answer: ProxyAnswer | null, fallback: string) => {
    if (answer === null) {
      toastError(noBrokerToken);
      return;
    }
    if (answer.success !== true) {
      toastError(tradeActionErrorText(answer.error, fallback));
      return;
    }
    await onSuccess?.();
    onClose();
  };

  const save = (event?: FormEvent) => {
    event?.preventDefault();
    if (!usable || !activeAccount) return;
    if (!replaceable) {
      setFormError(
        'This order cannot be replaced in its current status (Alpaca). Cancel it and place a new order, or wait until the order is replaceable.',
      );
      return;
    }
    void run(async () => {
      setFormError(null);
      setFieldError(null);
      const built = buildReplaceFields(form, priceFields, crypto);
      if ('error' in built) {
        setFieldError({ field: built.field, text: built.error });
        return;
      }
      try {
        const answer = await callForAction(
          activeAccount,
          (apiKey, secret) => tradeBroker.replaceOrder(apiKey, secret, { orderId, account: activeAccount, ...built.fields }),
          (token, paper) =>
            tradeBroker.replaceOrderOAuth(token, { orderId, account: activeAccount, paper, ...built.fields }),
        );
        await finish(answer, 'Replace failed.');
      } catch (error) {
        toastError(tradeActionErrorText(error instanceof Error ? error.message : error, 'Replace failed.'));
      }
    });
  };

  const cancel = () => {
    if (!usable || !activeAccount) return;
    if (!window.confirm('Cancel this order? This cannot be undone.')) return;
    void run(async () => {
      setFormError(null);
      try {
        const answer = await callForAction(
          activeAccount,
          (apiKey, secret) => tradeBroker.cancelOrder(apiKey, secret, { orderId, account: activeAccount }),
          (token, paper) => tradeBroker.cancelOrderOAuth(token, { orderId, account: activeAccount, paper }),
        );
        await finish(answer, 'Could not cancel.');
      } catch (error) {
        toastError(tradeActionErrorText(errorToMessage(error, 'Could not cancel.'), 'Could not cancel.'));
      }
    });
  };

  const quantityShown = filled(loaded?.qty)
    ? String(loaded?.qty)
    : filled(loaded?.notional)
      ? `$${String(loaded?.notional)} (notional)`
      : '—';
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title="Edit order"
      description={
        replaceable
          ? 'Update replaceable fields (Alpaca PATCH). Side and order type cannot be changed; cancel and submit a new order if needed.'
          : 'Replace is not available for this order’s status (e.g. accepted or pending). You can cancel and submit a new order, or try again when the order is open (e.g. new / partially filled).'
      }
      bodyClassName="max-h-[min(70vh,520px)] overflow-y-auto"
      footer={
        <div className="flex flex-col gap-2 sm:flex-row sm:justify-end">
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            Close
          </Button>
          <Button variant="destructive" disabled={saving || loading || loadFailed} onClick={cancel}>
            Cancel order
          </Button>
          <Button
            variant="primary"
            type="submit"
            form="edit-order-form"
            isLoading={saving}
            disabled={saving || loading || loadFailed || !replaceable}
          >
            Save changes
          </Button>
        </div>
      }
    >
      <form
        id="edit-order-form"
        noValidate
        onSubmit={save}
        onKeyDown={(e) => e.key === 'Enter' && e.preventDefault()}
        className="flex flex-col gap-3"
      >
        {loading && <p className="text-xs text-[var(--color-text-tertiary)]">Loading order…</p>}
        {loadFailed && <p className="text-xs text-[var(--color-text-tertiary)]">Could not load order details.</p>}
        {formError && (
          <p role="alert" className="text-sm text-[var(--color-error)]">
            {formError}
          </p>
        )}
        {loaded && (
          <div className="grid grid-cols-2 gap-3">
            <ReadOnlyValue label="Symbol" value={String(loaded.symbol ?? order?.symbol ?? '—')} />
            <ReadOnlyValue label="Side" value={capitalised(loaded.side ?? order?.side)} />
            <ReadOnlyValue label="Type" value={orderTypeLabel(loaded)} />
            <ReadOnlyValue label="Status" value={capitalised(status)} />
            <ReadOnlyValue label="Quantity" value={quantityShown} wide />
          </div>
        )}
        {!replaceable && (
          <div
            role="status"
            className="rounded border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3 text-sm"
          >
            Alpaca does not allow replacing an order in status &quot;{String(status ?? '')}&quot;. Cancel this order and
            place a new one, or wait until the order reaches a replaceable state (typically <em>new</em> or{' '}
            <em>partially filled</em>).
          </div>
        )}
        <fieldset disabled={!replaceable} className={replaceable ? 'flex flex-col gap-3' : 'flex flex-col gap-3 opacity-60'}>
          <NumberInput
            label="Quantity (integer)"
            helperText="Whole shares/units only for replace. Clear to skip changing qty."
            text={form.qty}
            onTextChange={setNumber('qty')}
            rules={replaceQtyRules}
            error={errorOf('qty')}
          />
          <label className="flex flex-col gap-1 text-sm">
            <span>Time in force</span>
            <select
              aria-label="Time in force"
              value={form.timeInForce}
              onChange={set('timeInForce')}
              className="w-full rounded border border-[var(--color-border-standard)] bg-[var(--color-bg-input)] px-2 py-1.5"
            >
              {tifOptions.map((option) => (
                <option key={option.key} value={option.key}>
                  {option.label}
                </option>
              ))}
            </select>
          </label>
          {priceFields.limit && (
            <NumberInput
              label="Limit price"
              leadingText="$"
              text={form.limitPrice}
              onTextChange={setNumber('limitPrice')}
              read={(text) => readReplacePrice(text, crypto, replaceMessages.limit)}
              error={errorOf('limitPrice')}
            />
          )}
          {priceFields.stop && (
            <NumberInput
              label="Stop price"
              leadingText="$"
              text={form.stopPrice}
              onTextChange={setNumber('stopPrice')}
              read={(text) => readReplacePrice(text, crypto, replaceMessages.stop)}
              error={errorOf('stopPrice')}
            />
          )}
          {priceFields.trail && (
            <NumberInput
              label="Trail (percent or amount per API)"
              helperText="Trailing stop orders only."
              text={form.trail}
              onTextChange={setNumber('trail')}
              read={(text) => readNumberText(text, replaceTrailRules)}
              error={errorOf('trail')}
            />
          )}
          <Input
            label="Client order ID"
            type="text"
            helperText="Optional. Only sent if you change it—must be unique across your account (Alpaca rejects reusing the same id on replace)."
            value={form.clientOrderId}
            onChange={set('clientOrderId')}
          />
        </fieldset>
      </form>
    </Modal>
  );
}

export interface ClosePositionModalProps {
  open: boolean;
  onClose(): void;
  position: BrokerPosition | null;
  activeAccount: TradingAccount | undefined;
  onSuccess?(): unknown;
}

export function ClosePositionModal({ open, onClose, position, activeAccount, onSuccess }: ClosePositionModalProps) {
  const [mode, setMode] = useState<CloseMode>('full');
  const [qtyText, setQtyText] = useState('');
  const [percentText, setPercentText] = useState('');
  const [formError, setFormError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const symbol = typeof position?.symbol === 'string' ? position.symbol : '';

  const close = () => {
    setMode('full');
    setQtyText('');
    setPercentText('');
    setFormError(null);
    onClose();
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!symbol || !activeAccount || !hasBrokerCredentials(activeAccount)) return;
    void run(async () => {
      setFormError(null);
      const built = buildCloseFields(mode, qtyText, percentText);
      if ('error' in built) {
        setFormError(built.error);
        return;
      }
      try {
        const answer = await callForAction(
          activeAccount,
          (apiKey, secret) => tradeBroker.closePosition(apiKey, secret, { symbol, account: activeAccount, ...built.fields }),
          (token, paper) =>
            tradeBroker.closePositionOAuth(token, { symbol, account: activeAccount, paper, ...built.fields }),
        );
        if (answer === null) toastError(noBrokerToken);
        else if (answer.success !== true) toastError(tradeActionErrorText(answer.error, 'Close failed.'));
        else {
          await onSuccess?.();
          close();
        }
      } catch (error) {
        toastError(tradeActionErrorText(errorToMessage(error, 'Close failed.'), 'Close failed.'));
      }
    });
  };

  const modes: [CloseMode, string][] = [
    ['full', 'Close entire position'],
    ['qty', 'Close by quantity'],
    ['percent', 'Close by percentage of position'],
  ];
  const qtyHelper =
    position && position.qty !== undefined && position.qty !== null && position.qty !== ''
      ? `Position size: ${String(position.qty)}`
      : undefined;
  return (
    <Modal
      open={open}
      onClose={close}
      size="md"
      title="Position"
      description="Close all or part of this position. Alpaca submits a closing order (often market) per their API."
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="secondary" disabled={busy} onClick={close}>
            Close
          </Button>
          <Button variant="primary" type="submit" form="close-position-form" isLoading={busy} disabled={busy || !symbol}>
            Submit close
          </Button>
        </div>
      }
    >
      <form id="close-position-form" noValidate onSubmit={submit} className="flex flex-col gap-3">
        {formError && (
          <p role="alert" className="text-sm text-[var(--color-error)]">
            {formError}
          </p>
        )}
        <div className="grid grid-cols-2 gap-3">
          <ReadOnlyValue label="Symbol" value={symbol || '—'} />
          <ReadOnlyValue label="Side" value={capitalised(position?.side)} />
          <ReadOnlyValue label="Qty" value={formatQuantity(position?.qty)} />
          <ReadOnlyValue label="Avg entry" value={formatUsd(position?.avg_entry_price)} />
          <ReadOnlyValue label="Market value" value={formatUsd(position?.market_value)} />
          <ReadOnlyValue label="Unrealized P/L" value={formatUsd(position?.unrealized_pl)} />
        </div>
        <fieldset className="flex flex-col gap-1">
          <legend className={fieldLabel}>Close amount</legend>
          {modes.map(([key, label]) => (
            <label key={key} className="flex items-center gap-2 text-sm">
              <input type="radio" name="closeMode" value={key} checked={mode === key} onChange={() => setMode(key)} />
              {label}
            </label>
          ))}
        </fieldset>
        {mode === 'qty' && (
          <Input
            label="Quantity to close"
            type="text"
            inputMode="decimal"
            helperText={qtyHelper}
            value={qtyText}
            onChange={(e) => setQtyText(e.target.value)}
          />
        )}
        {mode === 'percent' && (
          <Input
            label="Percent to close (%)"
            type="text"
            inputMode="decimal"
            helperText="e.g. 50 for half"
            value={percentText}
            onChange={(e) => setPercentText(e.target.value)}
          />
        )}
      </form>
    </Modal>
  );
}
