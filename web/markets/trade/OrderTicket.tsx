// The order form of the trading view: one buy or sell order at a time for the active chart tab's symbol on
// the active trading account. Field checks show in the form; broker failures are toasts.

import { useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import {
  ArrowDown2,
  ArrowRight2,
  Button,
  ButtonUtility,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  InfoCircle,
  Modal,
  NumberInput,
  numberOrNull,
  readNumberText,
  Tabs,
  toastError,
  useAppStore,
} from '../../frame';
import type { AccountOverview } from '../dashboard/dashboardData';
import { activeTradingAccount } from '../data/hooks';
import { QuoteStore } from '../data/marketStores';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { useOpenOrdersContext } from './openOrders';
import {
  checkOrderForm,
  cryptoQuantityPresets,
  describeOrderRequest,
  equityQuantityPresets,
  estimateOrderValue,
  finiteNumberOrNull,
  formatUsdOrDash,
  isCryptoPair,
  keepOrFirst,
  notionalPresets,
  notionalRules,
  orderTypesFor,
  priceRules,
  quantityRules,
  readOrderPrice,
  ticketMessages,
  referencePriceOf,
  showsEstimateHint,
  timeInForceFor,
  type OrderSide,
  type SizeMode,
  type TicketField,
  type TicketForm,
  type TrailType,
} from './orderTicketModel';
import { isEmptyChartAsset } from '../tabs/chartTabs';
import { tradeActionErrorText } from './snapshots';
import { callForAction, noBrokerToken, tradeBroker } from './tradeBroker';
import { hasBrokerCredentials } from './orderFormat';
import { useChartTabStore } from '../tabs/chartTabStore';

const sectionLabel = 'text-[11px] font-semibold tracking-widest text-[var(--color-text-tertiary)] uppercase';

export function OrderTypeHelpSection({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-1.5">
      <h4 className="text-sm font-semibold text-[var(--color-text-primary)]">{title}</h4>
      <div className="text-sm text-[var(--color-text-secondary)]">{children}</div>
    </section>
  );
}

export function OrderTypesHelpDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title="Order types"
      description="How each type behaves when submitted through Alpaca (this app sends your parameters to the broker API)."
      bodyClassName="max-h-[min(70vh,520px)] overflow-y-auto"
      footer={
        <Button variant="primary" fullWidth onClick={onClose}>
          Close
        </Button>
      }
    >
      <div className="flex flex-col gap-4">
        <OrderTypeHelpSection title="Market">
          Fills at the best price available now. Fast, but the price is not guaranteed and can slip in fast or thin markets.
        </OrderTypeHelpSection>
        <OrderTypeHelpSection title="Limit">
          Executes only at your limit or better: a buy at or below it, a sell at or above it. It rests until it fills,
          expires by its time in force or is cancelled, and may fill partly or not at all.
        </OrderTypeHelpSection>
        <OrderTypeHelpSection title="Stop">
          The stop price is a trigger: once the market trades at or through it, the order becomes executable, often as a
          market order, so the fill can differ from the stop. Used for breakouts or to protect a position.
        </OrderTypeHelpSection>
        <OrderTypeHelpSection title="Stop limit">
          Two prices: a <strong>stop</strong> that arms the order and a <strong>limit</strong> that caps the execution price.
          Once triggered it is worked as a limit order and may not fill if the market gaps past the limit.
        </OrderTypeHelpSection>
        <OrderTypeHelpSection title="Trailing stop">
          Trails the best price reached (the high water mark) by a percentage or a dollar amount and triggers when the price
          reverses by that much. Offered for equities only in this panel; either a percent or a dollar trail is sent, never
          both.
        </OrderTypeHelpSection>
        <div className="rounded border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3">
          <OrderTypeHelpSection title="Crypto pairs">
            For symbols like <code className="font-mono">BTC/USD</code> the ticket offers market, limit and stop limit; a
            standalone stop and the trailing stop are not offered for crypto, and the time-in-force choices differ from
            equities.
          </OrderTypeHelpSection>
        </div>
        <p className="text-xs text-[var(--color-text-tertiary)]">
          Details, eligibility, extended hours and which time-in-force values apply to each type are set by the broker and
          your account settings; the broker&apos;s trading and crypto order documentation has the current rules.
        </p>
      </div>
    </Modal>
  );
}

export function OrderDisclaimerDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="md"
      title="Disclaimer"
      footer={
        <Button variant="primary" fullWidth onClick={onClose}>
          I understand
        </Button>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className="text-[var(--color-text-secondary)]">
          This application does not execute trades and is not responsible for how orders are handled once they leave it. It
          only submits requests to your broker with the parameters you enter.
        </p>
        <p className="text-[var(--color-text-secondary)]">
          Routing, matching, partial fills, rejections, fees, slippage, halts and all other execution outcomes are determined
          by the broker and the markets.
        </p>
        <p className="text-[var(--color-text-tertiary)]">
          By placing an order you confirm that you understand these limits and that you alone are responsible for your inputs
          and their results.
        </p>
      </div>
    </Modal>
  );
}

function ListDropdown({
  items,
  value,
  fallback,
  minWidth,
  onChange,
  label,
}: {
  items: { key: string; label: string }[];
  value: string;
  fallback: string;
  minWidth: number;
  onChange(key: string): void;
  label: string;
}) {
  const shown = items.find((item) => item.key === value)?.label ?? fallback;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button
          type="button"
          variant="secondary"
          size="sm"
          fullWidth
          aria-label={label}
          trailingIcon={<ArrowDown2 size={16} />}
        >
          {shown}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" sideOffset={6} minWidth={minWidth}>
        {items.map((item) => (
          <DropdownMenuItem key={item.key} onSelect={() => onChange(item.key)}>
            {item.label}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function TwoButtons<T extends string>({
  options,
  value,
  onChange,
}: {
  options: [T, string][];
  value: T;
  onChange(v: T): void;
}) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {options.map(([key, label]) => (
        <Button
          key={key}
          type="button"
          size="sm"
          variant={value === key ? 'accent' : 'secondary'}
          onClick={() => onChange(key)}
        >
          {label}
        </Button>
      ))}
    </div>
  );
}

export function OrderTicket() {
  const { refresh } = useOpenOrdersContext();
  const accounts = useAppStore((state) => state.accounts);
  const chartTabs = useChartTabStore((state) => state.chartTabs);
  const activeChartTabId = useChartTabStore((state) => state.activeChartTabId);
  const overview = useAppStore((state) => state.accountOverview) as AccountOverview | null | undefined;
  const quotes = QuoteStore((state) => state.quotes);
  const account = activeTradingAccount(accounts);
  const tab = chartTabs.find((t) => t.tabId === activeChartTabId);
  const asset = typeof tab?.asset === 'string' ? tab.asset : '';
  const timeframe = tab?.timeframe || 'D1';
  const hasTicker = !isEmptyChartAsset(asset);
  const crypto = hasTicker && isCryptoPair(asset);
  const bars = OhlcCacheStore((state) => (hasTicker ? selectCachedBars(state, asset, timeframe) : undefined));

  const [side, setSide] = useState<OrderSide>('buy');
  const [orderType, setOrderType] = useState('market');
  const [timeInForce, setTimeInForce] = useState('day');
  const [sizeMode, setSizeMode] = useState<SizeMode>('qty');
  const [qty, setQty] = useState('100');
  const [notional, setNotional] = useState('1000');
  const [limitPrice, setLimitPrice] = useState('100.00');
  const [stopPrice, setStopPrice] = useState('400.00');
  const [trailType, setTrailType] = useState<TrailType>('percent');
  const [trailValue, setTrailValue] = useState('1');
  const [submitting, setSubmitting] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [fieldError, setFieldError] = useState<{ field: TicketField; text: string } | null>(null);
  const [successText, setSuccessText] = useState<string | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const [disclaimerOpen, setDisclaimerOpen] = useState(false);
  // One order in flight at a time: a click and Enter in one frame must not send two orders.
  const inFlight = useRef(false);

  const orderTypes = orderTypesFor(crypto);
  const tifOptions = timeInForceFor(crypto);
  useEffect(() => {
    setOrderType((value) => keepOrFirst(value, orderTypes));
    setTimeInForce((value) => keepOrFirst(value, tifOptions));
  }, [orderTypes, tifOptions]);
  useEffect(() => {
    setQty(crypto ? '0.01' : '100');
    setNotional('1000');
  }, [crypto]);
  useEffect(() => {
    if (successText === null) return;
    const timer = setTimeout(() => setSuccessText(null), 5000);
    return () => clearTimeout(timer);
  }, [successText]);

  const referencePrice = useMemo(
    () => (hasTicker ? referencePriceOf(asset, quotes, bars && bars.length > 0 ? bars[bars.length - 1] : undefined) : null),
    [asset, hasTicker, quotes, bars],
  );
  const overviewPower = overview?.buyingPower;
  const buyingPower =
    overviewPower !== null && overviewPower !== undefined && overviewPower >= 0
      ? finiteNumberOrNull(overviewPower)
      : finiteNumberOrNull(account?.buying_power);
  const estimateInput = {
    sizeMode,
    qtyValue: numberOrNull(qty, quantityRules) ?? 0,
    notionalValue: numberOrNull(notional, notionalRules) ?? 0,
    orderType,
    limitPrice,
    stopPrice,
    referencePrice,
  };
  const value = estimateOrderValue(estimateInput);
  const fees = !hasTicker || crypto ? null : 0;
  const total = value === null ? null : fees === null ? value : value + fees;
  const hint = showsEstimateHint({ ...estimateInput, hasTicker, value });
  const symbolShown = hasTicker ? asset : '—';
  const form: TicketForm = {
    side,
    orderType,
    timeInForce,
    sizeMode,
    qty,
    notional,
    limitPrice,
    stopPrice,
    trailType,
    trailValue,
  };
  const preview = checkOrderForm(form, { hasCredentials: true, asset });
  const sends = 'request' in preview ? describeOrderRequest(preview.request, crypto) : '—';
  const errorOf = (field: TicketField) => (fieldError?.field === field ? fieldError.text : undefined);
  // A field's own refusal goes once its text changes.
  const edit = (field: TicketField, setText: (text: string) => void) => (text: string) => {
    setText(text);
    setFieldError((current) => (current?.field === field ? null : current));
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (inFlight.current) return;
    setErrorText(null);
    setFieldError(null);
    setSuccessText(null);
    const checked = checkOrderForm(form, { hasCredentials: hasBrokerCredentials(account), asset });
    if ('error' in checked) {
      if (checked.field) setFieldError({ field: checked.field, text: checked.error });
      else setErrorText(checked.error);
      return;
    }
    if (!account) return;
    inFlight.current = true;
    setSubmitting(true);
    try {
      const answer = await callForAction(
        account,
        (apiKey, secret) => tradeBroker.placeOrder(apiKey, secret, { ...checked.request, account }),
        (token, paper) => tradeBroker.placeOrderOAuth(token, { ...checked.request, account, paper }),
      );
      if (answer === null) toastError(noBrokerToken);
      else if (answer.success !== true) toastError(tradeActionErrorText(answer.error, 'Order was rejected.'));
      else {
        setSuccessText(side === 'buy' ? 'Buy order placed successfully.' : 'Sell order placed successfully.');
        void refresh();
      }
    } catch (error) {
      toastError(tradeActionErrorText(error instanceof Error ? error.message : error, 'Failed to submit order.'));
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  const changeSide = (key: string) => {
    setSide(key === 'sell' ? 'sell' : 'buy');
    setSuccessText(null);
  };

  return (
    <div data-testid="order-ticket" className="flex h-full min-h-0 flex-col">
      <Tabs
        variant="underline"
        size="sm"
        fullWidth
        activeKey={side}
        onChange={changeSide}
        items={[
          { key: 'buy', label: 'Buy' },
          { key: 'sell', label: 'Sell' },
        ]}
      />
      <form
        aria-label="Order ticket"
        noValidate
        onSubmit={(event) => void submit(event)}
        className="flex min-h-0 flex-1 flex-col"
      >
        {/* The fields scroll; the submit stays in view below them on a short window. */}
        <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-3">
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between">
              <span className={sectionLabel}>Order Type</span>
              <ButtonUtility
                type="button"
                size="xs"
                color="tertiary"
                icon={<InfoCircle size={17} />}
                tooltip="Learn how each order type works"
                aria-label="Open order types guide"
                onClick={() => setHelpOpen(true)}
              />
            </div>
            <ListDropdown
              label="Order type"
              items={orderTypes}
              value={orderType}
              fallback="Market Price"
              minWidth={240}
              onChange={setOrderType}
            />
          </div>
          {(orderType === 'stop' || orderType === 'stop_limit') && (
            <NumberInput
              inputSize="sm"
              leadingText="$"
              label="Stop price"
              text={stopPrice}
              onTextChange={edit('stopPrice', setStopPrice)}
              read={(text) => readOrderPrice(text, crypto, ticketMessages.stop)}
              error={errorOf('stopPrice')}
            />
          )}
          {(orderType === 'limit' || orderType === 'stop_limit') && (
            <NumberInput
              inputSize="sm"
              leadingText="$"
              label="Limit price"
              text={limitPrice}
              onTextChange={edit('limitPrice', setLimitPrice)}
              read={(text) => readOrderPrice(text, crypto, ticketMessages.limit)}
              error={errorOf('limitPrice')}
            />
          )}
          {orderType === 'trailing_stop' && (
            <div className="flex flex-col gap-2">
              <span className={sectionLabel}>Trail type</span>
              <TwoButtons<TrailType>
                options={[
                  ['percent', 'Percent'],
                  ['price', 'Dollar'],
                ]}
                value={trailType}
                onChange={setTrailType}
              />
              <NumberInput
                inputSize="sm"
                label={trailType === 'percent' ? 'Trail percent' : 'Trail amount'}
                trailingIcon={trailType === 'percent' ? <span>%</span> : undefined}
                leadingText={trailType === 'price' ? '$' : undefined}
                helperText={
                  trailType === 'percent'
                    ? 'Offset from the high-water mark as a percentage (Alpaca trailing stop).'
                    : 'Fixed dollar offset below the high-water mark (Alpaca trailing stop).'
                }
                text={trailValue}
                onTextChange={edit('trailValue', setTrailValue)}
                read={(text) =>
                  trailType === 'percent'
                    ? readNumberText(text, priceRules(ticketMessages.trailPercent))
                    : readOrderPrice(text, crypto, ticketMessages.trailPrice)
                }
                error={errorOf('trailValue')}
              />
            </div>
          )}
          <div className="flex flex-col gap-2">
            <span className={sectionLabel}>Quantity</span>
            <TwoButtons<SizeMode>
              options={[
                ['qty', crypto ? 'Units' : 'Shares'],
                ['notional', 'Amount'],
              ]}
              value={sizeMode}
              onChange={setSizeMode}
            />
            {sizeMode === 'qty' ? (
              <NumberInput
                inputSize="sm"
                aria-label="Quantity"
                text={qty}
                onTextChange={edit('qty', setQty)}
                rules={quantityRules}
                error={errorOf('qty')}
              />
            ) : (
              <NumberInput
                inputSize="sm"
                leadingText="$"
                aria-label="Amount"
                text={notional}
                onTextChange={edit('notional', setNotional)}
                rules={notionalRules}
                error={errorOf('notional')}
              />
            )}
            <div className="flex flex-wrap gap-1">
              {sizeMode === 'qty'
                ? (crypto ? cryptoQuantityPresets : equityQuantityPresets).map((preset) => (
                    <Button
                      key={preset}
                      type="button"
                      size="xs"
                      variant="ghost"
                      onClick={() => edit('qty', setQty)(String(preset))}
                    >
                      {String(preset)}
                    </Button>
                  ))
                : notionalPresets.map((preset) => (
                    <Button
                      key={preset}
                      type="button"
                      size="xs"
                      variant="ghost"
                      onClick={() => edit('notional', setNotional)(String(preset))}
                    >
                      {`$${preset}`}
                    </Button>
                  ))}
            </div>
          </div>
          <div className="flex flex-col gap-2">
            <span className={sectionLabel}>Time-in-Force</span>
            <ListDropdown
              label="Time in force"
              items={tifOptions}
              value={timeInForce}
              fallback={crypto ? 'GTC' : 'Day'}
              minWidth={200}
              onChange={setTimeInForce}
            />
          </div>
          <div
            data-testid="order-estimate"
            className="flex flex-col gap-1 border-t border-[var(--color-border-standard)] pt-3 text-sm"
          >
            {(
              [
                ['Buying power', buyingPower, undefined],
                ['Est. order value', value, undefined],
                [
                  'Est. fees',
                  fees,
                  crypto
                    ? 'Crypto fees depend on pair and routing; not estimated here.'
                    : 'Listed equity commissions are often $0; regulatory fees may still apply (e.g. on sells).',
                ],
                ['Est. total', total, undefined],
              ] as [string, number | null, string | undefined][]
            ).map(([label, amount, title]) => (
              <div key={label} className="flex justify-between">
                <span title={title} className="text-[var(--color-text-secondary)]">
                  {label}
                </span>
                <span className={label === 'Est. total' ? 'font-semibold tabular-nums' : 'tabular-nums'}>
                  {formatUsdOrDash(amount)}
                </span>
              </div>
            ))}
            <div className="flex justify-between gap-2">
              <span className="text-[var(--color-text-secondary)]">Sends</span>
              <span data-testid="order-sends" className="text-right tabular-nums">
                {sends}
              </span>
            </div>
            {hint && (
              <p className="text-xs text-[var(--color-text-tertiary)]">
                Est. order value uses your size × a reference price (live quote or last bar close). Enter a limit/stop price,
                or wait for the header quote to load.
              </p>
            )}
            <p className="text-xs text-[var(--color-text-tertiary)]">
              Figures are estimates only. Fills and fees can differ from Alpaca’s quotes and schedules.
            </p>
          </div>
        </div>
        <div className="flex shrink-0 flex-col gap-2 border-t border-[var(--color-border-standard)] p-3">
          {errorText && (
            <p role="alert" className="text-sm text-[var(--color-error)]">
              {errorText}
            </p>
          )}
          <Button type="submit" variant="primary" size="md" fullWidth isLoading={submitting} disabled={submitting}>
            {`${side === 'buy' ? 'Buy' : 'Sell'} ${symbolShown}`}
          </Button>
          {successText && (
            <p role="status" className="text-center text-sm text-[var(--color-success)]">
              {successText}
            </p>
          )}
          <Button
            type="button"
            variant="tertiary"
            size="sm"
            fullWidth
            trailingIcon={<ArrowRight2 size={14} />}
            onClick={() => setDisclaimerOpen(true)}
          >
            Disclaimer
          </Button>
        </div>
      </form>
      <OrderTypesHelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
      <OrderDisclaimerDialog open={disclaimerOpen} onClose={() => setDisclaimerOpen(false)} />
    </div>
  );
}
