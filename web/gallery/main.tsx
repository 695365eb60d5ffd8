import { useState, type CSSProperties, type ReactNode } from 'react';
import {
  AppToaster,
  ArrowRight2,
  Avatar,
  Badge,
  Button,
  ButtonUtility,
  Card,
  Checkbox,
  CloseIcon,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  InfoCircle,
  Input,
  Loader,
  Modal,
  MultiSelect,
  PageHeader,
  Pagination,
  SearchableSelect,
  Select,
  Table,
  TableCard,
  TabPanel,
  TabPanels,
  Tabs,
  toastError,
  toastSuccess,
  Toggle,
  Tooltip,
  useTheme,
  type SelectItem,
  type SortDescriptor,
  type Theme,
} from '../frame';
import '../frame/styles.css';
import { DocsSection } from './DocsSection';
import { EditorSection } from './EditorSection';
import { IdePanels } from './IdePanels';
import { mountGalleryPage } from './mountPage';

// Layout of the page itself is inline: the gallery adds no classes to the application's style sheet.
const row: CSSProperties = { display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'center' };
const column: CSSProperties = { display: 'flex', flexDirection: 'column', gap: 12 };

function Section({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section data-testid={id} style={{ ...column, padding: '16px 0' }}>
      <h2 style={{ fontSize: 13, fontWeight: 600, letterSpacing: '0.06em', textTransform: 'uppercase', opacity: 0.6 }}>
        {title}
      </h2>
      {children}
    </section>
  );
}

const symbols: SelectItem[] = [
  { id: 'aapl', label: 'Apple', supportingText: 'AAPL', dot: true },
  { id: 'msft', label: 'Microsoft', supportingText: 'MSFT' },
  { id: 'goog', label: 'Alphabet', supportingText: 'GOOG' },
  { id: 'dead', label: 'Delisted', disabled: true },
];
const manySymbols: SelectItem[] = Array.from({ length: 5000 }, (_, i) => ({ id: `s${i}`, label: `Symbol ${i}` }));
const positions = [
  { id: 'p1', symbol: 'AAPL', qty: 10 },
  { id: 'p2', symbol: 'MSFT', qty: 4 },
  { id: 'p3', symbol: 'GOOG', qty: 7 },
];
const variants = [
  'primary',
  'solid',
  'danger',
  'secondary',
  'destructive',
  'tertiary',
  'ghost',
  'warning',
  'accent',
] as const;
const sizes = ['xs', 'sm', 'md', 'lg', 'xl'] as const;
const badgeVariants = ['section', 'accent', 'success', 'error', 'warning', 'info', 'neutral'] as const;
const tabVariants = ['brand', 'gray', 'border', 'minimal', 'underline', 'line', 'accent'] as const;

function Gallery() {
  const { theme, toggleTheme } = useTheme();
  const [modalOpen, setModalOpen] = useState(false);
  const [interval, setInterval] = useState('1d');
  const [tab, setTab] = useState('code');
  const [page, setPage] = useState(4);
  const [sort, setSort] = useState<SortDescriptor>({ column: 'symbol', direction: 'ascending' });
  const sorted = [...positions].sort((a, b) => {
    const order = sort.column === 'qty' ? a.qty - b.qty : a.symbol.localeCompare(b.symbol);
    return sort.direction === 'ascending' ? order : -order;
  });

  return (
    <main style={{ ...column, padding: 24, maxWidth: 1100 }}>
      <div style={{ ...row, justifyContent: 'space-between' }}>
        <PageHeader title="Kit gallery" description={`Theme: ${theme}`} />
        <Button variant="ghost" size="sm" onClick={toggleTheme}>
          Switch theme
        </Button>
      </div>

      <Section id="buttons" title="Buttons">
        <div style={row}>
          {variants.map((variant) => (
            <Button key={variant} variant={variant} data-variant={variant}>
              {variant}
            </Button>
          ))}
        </div>
        <div style={row}>
          {sizes.map((size) => (
            <Button key={size} size={size} variant="secondary" data-size={size}>
              Size {size}
            </Button>
          ))}
        </div>
        <div style={row}>
          <Button isLoading>Hidden</Button>
          <Button isLoading showTextWhileLoading variant="secondary">
            Saving
          </Button>
          <Button success variant="secondary">
            Success
          </Button>
          <Button runError variant="secondary">
            Run error
          </Button>
          <Button disabled>Disabled</Button>
          <Button iconOnly icon={<CloseIcon />} label="Close" variant="ghost" />
          <Button trailingIcon={<ArrowRight2 size={16} color="currentColor" />} variant="secondary" style={{ width: 200 }}>
            Trailing
          </Button>
        </div>
      </Section>

      <Section id="badges" title="Badges">
        <div style={row}>
          {badgeVariants.map((variant) => (
            <Badge key={variant} variant={variant} dot>
              {variant}
            </Badge>
          ))}
          <Badge size="xs" variant="info">
            xs badge
          </Badge>
          <Button size="xs" variant="secondary">
            xs button
          </Button>
        </div>
      </Section>

      <Section id="overlays" title="Modal, dropdown, tooltip, toasts">
        <div style={row}>
          <Button variant="secondary" onClick={() => setModalOpen(true)}>
            Open modal
          </Button>
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="secondary">Chart menu</Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuLabel>Interval</DropdownMenuLabel>
              <DropdownMenuRadioGroup value={interval} onValueChange={setInterval}>
                <DropdownMenuRadioItem value="1d">1 day</DropdownMenuRadioItem>
                <DropdownMenuRadioItem value="1h">1 hour</DropdownMenuRadioItem>
              </DropdownMenuRadioGroup>
              <DropdownMenuSeparator />
              <DropdownMenuItem shortcut="Ctrl+S">Save image</DropdownMenuItem>
              <DropdownMenuItem color="primary">Primary action</DropdownMenuItem>
              <DropdownMenuItem destructive>Delete chart</DropdownMenuItem>
              <DropdownMenuItem disabled>Disabled</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
          <Tooltip content="Shown after 200 ms">
            <Button variant="tertiary">Hover me</Button>
          </Tooltip>
          <ButtonUtility icon={<InfoCircle size={16} color="currentColor" />} tooltip="Utility" aria-label="Info" />
          <ButtonUtility color="primary" loading aria-label="Busy" />
          <Button variant="secondary" onClick={() => toastError('Could not place the order.')}>
            Error toast
          </Button>
          <Button variant="secondary" onClick={() => toastSuccess('Order placed.')}>
            Success toast
          </Button>
        </div>
        <Modal
          open={modalOpen}
          onClose={() => setModalOpen(false)}
          title="Delete strategy"
          description="The strategy and its runs are removed."
          icon={<InfoCircle size={24} color="currentColor" />}
          intent="destructive"
          footer={
            <>
              <Button variant="secondary" onClick={() => setModalOpen(false)}>
                Cancel
              </Button>
              <Button variant="danger" onClick={() => setModalOpen(false)}>
                Delete
              </Button>
            </>
          }
        >
          <Input label="Type the name to confirm" placeholder="Momentum v2" />
        </Modal>
      </Section>

      <Section id="tabs" title="Tabs">
        {tabVariants.map((variant) => (
          <Tabs
            key={variant}
            variant={variant}
            size="sm"
            activeKey={tab}
            onChange={setTab}
            items={[
              { key: 'code', label: 'Code' },
              { key: 'logs', label: 'Logs', badge: 3 },
              { key: 'errors', label: 'Errors', error: true },
              { key: 'off', label: 'Disabled', disabled: true },
            ]}
          />
        ))}
        <TabPanels activeKey={tab}>
          <TabPanel tabKey="code">Code panel</TabPanel>
          <TabPanel tabKey="logs">Logs panel</TabPanel>
        </TabPanels>
      </Section>

      <Section id="form" title="Inputs, checkbox, toggle, selects">
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, minmax(0, 1fr))', gap: 16 }}>
          <Input label="Symbol" required placeholder="AAPL" hint="Ticker of the asset" />
          <Input label="Quantity" error="Enter a positive number" defaultValue="-3" />
          <Input label="Limit" leadingText="$" success successMessage="Within the day's range" defaultValue="189.20" />
          <Select label="Symbol" items={symbols} defaultValue="aapl" />
          <div data-testid="searchable">
            <SearchableSelect label="Search 5,000 symbols" items={manySymbols} />
          </div>
          <MultiSelect label="Watchlist" items={symbols} defaultValue={['msft', 'aapl']} />
        </div>
        <div style={row}>
          <Checkbox label="Paper trading" hint="No real money" defaultChecked />
          <Checkbox label="Extended hours" size="md" />
          <Toggle label="Auto refresh" hint="Every minute" defaultChecked />
          <Toggle label="Large" size="lg" />
          <Checkbox label="Disabled" disabled />
        </div>
      </Section>

      <Section id="table" title="Table and pagination">
        <TableCard.Root>
          <TableCard.Header title="Positions" description="Open positions of the account" badge={positions.length} />
          <Table aria-label="Positions" selectionMode="multiple" sortDescriptor={sort} onSortChange={setSort} striped>
            <Table.Header>
              <Table.Head id="symbol" label="Symbol" allowsSorting />
              <Table.Head id="qty" label="Quantity" allowsSorting tooltip="Shares held" />
            </Table.Header>
            <Table.Body items={sorted}>
              {(position: (typeof positions)[number]) => (
                <Table.Row key={position.id} id={position.id}>
                  <Table.Cell>{position.symbol}</Table.Cell>
                  <Table.Cell>{position.qty}</Table.Cell>
                </Table.Row>
              )}
            </Table.Body>
          </Table>
          <Pagination variant="card" page={page} totalPages={20} showPageNumbers onPageChange={setPage} />
        </TableCard.Root>
        <Pagination page={page} totalPages={20} onPageChange={setPage} />
        <Pagination variant="dots" page={Math.min(page, 5)} totalPages={5} onPageChange={setPage} />
        <Pagination variant="line" page={page} totalPages={20} />
      </Section>

      <Section id="display" title="Loaders, cards, avatars">
        <div style={row}>
          <Loader />
          <Loader variant="dotCircle" color="info" />
          <Loader variant="dotBounce" color="success" label="Loading quotes" inline />
          <Loader variant="pulse" color="warning" />
          <div style={{ width: 240 }}>
            <Loader variant="line" value={33.4} label="Upload" />
          </div>
          <div style={{ width: 240 }}>
            <Loader variant="line" color="error" />
          </div>
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, minmax(0, 1fr))', gap: 16 }}>
          <Card padding="md">Standard card</Card>
          <Card variant="light" padding="md">
            Light card
          </Card>
          <Card variant="accent" padding="md" hoverable>
            Accent card
          </Card>
          <Card variant="framework" padding="md">
            Framework card
          </Card>
        </div>
        <div style={row}>
          <Avatar alt="Ada Lovelace" status="online" />
          <Avatar alt="Grace Brewster Hopper" size="lg" shape="rounded" status="busy" />
          <Avatar size="xl" status="away" />
          <Avatar src="/missing-picture.png" alt="Alan Turing" size="2xl" status="offline" />
        </div>
      </Section>

      <Section id="editor" title="Python editor">
        <EditorSection />
      </Section>

      <Section id="ide-panels" title="IDE panels">
        <IdePanels />
      </Section>

      <Section id="docs-panel" title="Documentation panel">
        <DocsSection />
      </Section>
    </main>
  );
}

const theme: Theme = new URLSearchParams(window.location.search).get('theme') === 'light' ? 'light' : 'dark';

mountGalleryPage(
  <>
    <AppToaster />
    <Gallery />
  </>,
  theme,
);
