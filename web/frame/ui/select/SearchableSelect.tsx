import {
  ChosenOrPlaceholder,
  SearchableOptions,
  SelectField,
  SelectPanel,
  SelectTrigger,
  virtualListHeight,
} from './SelectParts';
import { useSingleSelect, type SingleSelectOptions } from './useSelect';

export { noResultsText } from './SelectParts';

export interface SearchableSelectProps extends SingleSelectOptions {
  placeholder?: string;
  searchPlaceholder?: string;
}

/** A select with a search field over a windowed list, for long lists. */
export function SearchableSelect({
  placeholder = 'Select an option',
  searchPlaceholder = 'Search...',
  ...options
}: SearchableSelectProps) {
  const select = useSingleSelect(options);

  return (
    <SelectField {...select.fieldProps}>
      <SelectTrigger {...select.triggerProps}>
        <ChosenOrPlaceholder chosen={select.chosen} placeholder={placeholder} />
      </SelectTrigger>
      <SelectPanel {...select.panelProps}>
        <SearchableOptions
          list={select.list}
          items={options.items}
          searchPlaceholder={searchPlaceholder}
          isSelected={(id) => id === select.current}
          onChoose={select.choose}
          height={virtualListHeight}
          labelledBy={select.labelledBy}
        />
      </SelectPanel>
    </SelectField>
  );
}
