// The bulk run editor: a new run or the saved one, on the local engine or a cloud runner (the transport).
// The hooks beside it load and hold the form; the modal renders it.
import { Button, Modal } from '../../frame';
import { RunConfigFileActions } from '../../workspace';
import type { BulkRunTransport } from './bulkTransports';
import { BulkRunEditorForm } from './BulkRunEditorForm';
import {
  bulkEditorTabItems,
  bulkPresetSettings,
  cryptoHint,
  fullUniversePeriodHint,
  fundamentalsPathsWhenOn,
  stocksHint,
  updateInputRow,
} from './bulkRunForm';
import { useBulkRunEditor } from './useBulkRunEditor';

export interface BulkForwardNewRunModalProps {
  open: boolean;
  onClose(): void;
  mode?: 'new' | 'edit';
  transport: BulkRunTransport;
}

export function BulkForwardNewRunModal({ open, onClose, mode = 'new', transport }: BulkForwardNewRunModalProps) {
  const isEdit = mode === 'edit';
  const editor = useBulkRunEditor(open, isEdit, transport, onClose);
  const { form, setForm, savedLoading, savedError, paramsLoading, paramsError, paramNames, submitting } = editor;
  const { setFormErrors, setParamFieldErrors, stockItems, cryptoItems, fundamentalsItems, catalog } = editor;
  const patch = (change: Partial<typeof form>) => setForm((current) => ({ ...current, ...change }));

  const primaryDisabled = submitting || (!isEdit && paramsLoading) || (isEdit && (savedLoading || savedError !== ''));
  const primaryText = isEdit ? (submitting ? 'Restarting…' : 'Save & restart') : submitting ? 'Starting…' : 'Run';

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={isEdit ? transport.titleEdit : transport.titleNew}
      description={isEdit ? transport.descriptionEdit : transport.descriptionNew}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={primaryDisabled} onClick={() => void editor.submit()}>
            {primaryText}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <RunConfigFileActions
          kind="bulk_forward"
          disabled={savedLoading}
          onSaveSettings={() => bulkPresetSettings(form)}
          onLoadSettings={editor.loadPreset}
        />
        <BulkRunEditorForm
          activeTab={editor.activeTab}
          onTabChange={editor.setActiveTab}
          tabItems={bulkEditorTabItems(editor.tabContext)}
          isEdit={isEdit}
          editDraft={editor.saved}
          editLoading={savedLoading}
          algoItems={editor.algoItems}
          algoId={form.algoId}
          onAlgoIdChange={(id) => {
            patch({ algoId: id });
            setFormErrors((errors) => ({ ...errors, algorithm: '' }));
          }}
          showAlgoParamsSection={editor.showAlgoParamsSection}
          algoParamsLoading={paramsLoading}
          algoParamsError={paramsError}
          hasScriptParams={paramNames.length > 0}
          paramNames={paramNames}
          inputRows={form.inputRows}
          onUpdateInputRow={(name, change) => {
            setParamFieldErrors(({ [name]: _dropped, ...rest }) => rest);
            setForm((current) => ({ ...current, inputRows: updateInputRow(current.inputRows, name, change) }));
          }}
          paramFieldErrors={editor.paramFieldErrors}
          targetScope={form.targetScope}
          onTargetScopeChange={(scope) => patch({ targetScope: scope })}
          showSelectedPickers={form.targetScope === 'selected'}
          stockItems={stockItems}
          cryptoItems={cryptoItems}
          selectedStocks={form.selectedStocks}
          selectedCrypto={form.selectedCrypto}
          onSelectedStocksChange={(ids) => patch({ selectedStocks: ids })}
          onSelectedCryptoChange={(ids) => patch({ selectedCrypto: ids })}
          stocksHint={stocksHint(editor.equity, catalog.loading, stockItems.length)}
          cryptoHint={cryptoHint(editor.crypto, catalog.loading, cryptoItems.length)}
          periodMinutes={form.periodMinutes}
          onPeriodMinutesChange={(text) => patch({ periodMinutes: text })}
          fullUniversePeriodHint={fullUniversePeriodHint(form, stockItems.length, cryptoItems.length)}
          timeframeUi={form.timeframeUi}
          onTimeframeUiChange={(key) => patch({ timeframeUi: key })}
          timerIntervalMs={form.timerIntervalMs}
          onTimerIntervalMsChange={(text) => patch({ timerIntervalMs: text })}
          includeFundamentals={form.includeFundamentals}
          onIncludeFundamentalsChange={(on) =>
            setForm((current) => ({
              ...current,
              includeFundamentals: on,
              fundamentalsPickerValues: on ? fundamentalsPathsWhenOn(current, fundamentalsItems) : [],
            }))
          }
          fundamentalsItems={fundamentalsItems}
          fundamentalsPickerValues={form.fundamentalsPickerValues}
          onFundamentalsPickerValuesChange={(paths) => patch({ fundamentalsPickerValues: paths })}
          fundamentalsLoading={catalog.loading}
          fundamentalsLoaded={catalog.loaded}
          includeFactors={form.includeFactors}
          onIncludeFactorsChange={(on) => patch({ includeFactors: on })}
          formErrors={editor.formErrors}
          onClearFormError={(key) => setFormErrors((errors) => ({ ...errors, [key]: '' }))}
        />
      </div>
    </Modal>
  );
}
