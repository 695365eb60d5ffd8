import { useState, type MouseEvent, type ReactElement } from 'react';
import { Link } from 'react-router';
import {
  ArrowDown2,
  ArrowRight2,
  ArrowUp2,
  Badge,
  Card,
  feedbackBoardUrl,
  isInsideShell,
  Messages2,
  MessageText1,
  openExternalUrl,
  PageHeader,
  SearchNormal1,
  supportEmail,
  TabPanel,
  TabPanels,
  Tabs,
  useAppStore,
} from '../frame';
import type { FaqCategoryName } from './faqContent';
import {
  defaultFaqCategory,
  faqCategories,
  faqEntriesShown,
  resultCountLine,
  toggledEntry,
  type FaqAnswer,
  type FaqRun,
} from './faqModel';

const tabItems = [
  { key: 'faq', label: 'FAQ' },
  { key: 'contact-us', label: 'Contact Us' },
];

function Run({ run }: { run: FaqRun }) {
  if (typeof run === 'string') return run;
  if ('bold' in run) return <strong className="font-semibold">{run.bold}</strong>;
  if ('code' in run) return <code className="rounded bg-[var(--color-bg-input)] px-1 text-[0.85em]">{run.code}</code>;
  return <em>{run.em}</em>;
}

/** Runs as one element's content: a single run is the content itself, so that no seam is added. */
function runsContent(runs: FaqRun[]) {
  return runs.length === 1 ? <Run run={runs[0]!} /> : runs.map((run, index) => <Run key={index} run={run} />);
}

function Answer({ answer }: { answer: FaqAnswer }) {
  if (typeof answer === 'string') return <p>{answer}</p>;
  return (
    <div className="flex flex-col gap-2">
      {answer.map((block, index) => {
        if (block.kind === 'p') return <p key={index}>{runsContent(block.runs)}</p>;
        const List = block.kind === 'ul' ? 'ul' : 'ol';
        return (
          <List key={index} className={`list-inside pl-4 ${block.kind === 'ul' ? 'list-disc' : 'list-decimal'}`}>
            {block.items.map((item, itemIndex) => (
              <li key={itemIndex}>{runsContent(item)}</li>
            ))}
          </List>
        );
      })}
    </div>
  );
}

/** Questions and answers by category, with a search over all of them. */
export function FaqPanel() {
  const [category, setCategory] = useState<FaqCategoryName>(defaultFaqCategory);
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState(0);
  const searching = search.trim() !== '';
  const shown = faqEntriesShown(search, category);

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <div className="flex flex-col gap-3">
        <PageHeader
          title="Frequently Asked Questions"
          description={
            <span className="text-[var(--color-text-secondary)]">
              How to use Orvantelix—accounts, trading, strategies, AutoTrading, Sarnevolt, profile settings, and more
            </span>
          }
        />
        <label className="flex max-w-[28rem] items-center gap-2 rounded-[8px] bg-[var(--color-bg-input)] px-3 py-2">
          <SearchNormal1 size={20} color="currentColor" className="text-[var(--color-text-tertiary)]" aria-hidden="true" />
          <input
            type="text"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search FAQs..."
            className="min-w-0 flex-1 bg-transparent text-[14px] text-[var(--color-text-primary)] outline-none"
          />
        </label>
      </div>
      <div className="flex min-h-0 flex-1 gap-6">
        {!searching && (
          <div role="group" aria-label="FAQ categories" className="flex w-[16rem] shrink-0 flex-col gap-1">
            {faqCategories.map(({ name }) => (
              <button
                key={name}
                type="button"
                aria-pressed={name === category}
                onClick={() => {
                  setCategory(name);
                  setOpen(0);
                }}
                className={`rounded-md px-3 py-2 text-left ${
                  name === category
                    ? 'bg-[var(--color-bg-lime-subtle)] font-semibold text-[var(--color-lime)]'
                    : 'text-[var(--color-text-primary)]'
                }`}
              >
                {name}
              </button>
            ))}
          </div>
        )}
        <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3">
          {!searching && <h2 className="text-xl font-semibold text-[var(--color-text-primary)]">{category}</h2>}
          {searching && shown.length > 0 && (
            <p className="text-sm text-[var(--color-text-secondary)]">{resultCountLine(shown.length, search)}</p>
          )}
          {shown.length === 0 ? (
            <div className="py-12 text-center text-[var(--color-text-secondary)]">
              <p className="text-lg">No FAQs found matching &quot;{search}&quot;</p>
              <p>Try different keywords or browse by topic</p>
            </div>
          ) : (
            <ul className="flex min-h-0 flex-col gap-4 overflow-y-auto">
              {shown.map((entry, position) => {
                const isOpen = position === open;
                const Chevron = isOpen ? ArrowUp2 : ArrowDown2;
                return (
                  <li key={entry.question} className="rounded-lg border border-[var(--color-border-standard)]">
                    <button
                      type="button"
                      aria-expanded={isOpen}
                      onClick={() => setOpen((current) => toggledEntry(current, position))}
                      className="flex w-full items-center gap-3 p-4 text-left"
                    >
                      <span className="flex-1 text-lg font-semibold text-[var(--color-text-primary)]">{entry.question}</span>
                      {searching && entry.topic !== undefined && (
                        <span className="whitespace-nowrap rounded-full bg-[var(--color-bg-lime-subtle)] px-2 py-0.5 text-xs text-[var(--color-lime)]">
                          {entry.topic}
                        </span>
                      )}
                      <Chevron size={20} color="currentColor" aria-hidden="true" />
                    </button>
                    {isOpen && (
                      <div className="px-4 pb-4 text-base leading-relaxed text-[var(--color-text-secondary)]">
                        <Answer answer={entry.answer} />
                      </div>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}

interface ContactCard {
  icon: ReactElement;
  title: string;
  description: string;
  link: string;
  action: string;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

const contactCards: ContactCard[] = [
  {
    icon: <Messages2 size={32} variant="Linear" color="currentColor" />,
    title: 'Send us an email',
    description: "We'll get back to you as soon as possible.",
    link: supportEmail,
    action: `mailto:${supportEmail}`,
  },
  {
    icon: <MessageText1 size={32} variant="Linear" color="currentColor" />,
    title: 'Give us Feedback',
    description: 'Tell us about your experience and features you would find useful to improve our platform.',
    link: hostOf(feedbackBoardUrl),
    action: feedbackBoardUrl,
  },
];

/**
 * The card's own action: web addresses in a new browser window, anything else through the page's location.
 * The desktop web view hands neither to the system, so inside the shell the opener takes both.
 */
function runCardAction(action: string) {
  if (isInsideShell()) void openExternalUrl(action);
  else if (action.startsWith('http')) window.open(action, '_blank', 'noopener,noreferrer');
  else window.location.assign(action);
}

export function ContactUsPanel() {
  return (
    <div className="flex h-full flex-col items-center gap-8 overflow-y-auto">
      <PageHeader title="Contact Us" className="self-stretch" />
      <div className="flex flex-col items-center gap-3 text-center">
        <Badge variant="info" size="md">
          Contact Our Team
        </Badge>
        <h2 className="text-3xl font-bold text-[var(--color-text-primary)]">
          How can we help you <span className="text-[var(--color-lime)]">succeed</span>?
        </h2>
        <p className="max-w-[42rem] text-[var(--color-text-secondary)]">
          Have questions about our platform or need a custom solution? Our experts are here to help your business scale with
          Orvantelix.
        </p>
      </div>
      <div className="flex flex-wrap justify-center gap-4">
        {contactCards.map((card) => (
          <Card
            key={card.title}
            role="button"
            tabIndex={0}
            className="cursor-pointer rounded-[0.5rem] hover:shadow-lg"
            onClick={() => runCardAction(card.action)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') runCardAction(card.action);
            }}
          >
            <div className="mx-auto flex max-w-[20rem] flex-col items-center gap-2 text-center">
              {card.icon}
              <h3 className="text-lg font-semibold text-[var(--color-text-primary)]">{card.title}</h3>
              <p className="text-sm text-[var(--color-text-secondary)]">{card.description}</p>
              <a
                href={card.action}
                className="cursor-pointer text-sm font-medium text-[var(--color-lime)] underline"
                onClick={(event: MouseEvent<HTMLAnchorElement>) => {
                  event.preventDefault();
                  event.stopPropagation();
                  void openExternalUrl(card.action);
                }}
              >
                {card.link}
              </a>
            </div>
          </Card>
        ))}
      </div>
    </div>
  );
}

/** FAQ and Contact Us; also shown while signed out, then under a breadcrumb back to sign-in. */
export function SupportPage() {
  const signedIn = useAppStore((state) => state.isAuthenticated === true);
  const [activeKey, setActiveKey] = useState('faq');
  return (
    <section aria-label="Support" className="flex h-full min-h-0 flex-1 flex-col gap-4 pl-6 pt-6">
      <h1 className="sr-only">Support</h1>
      {!signedIn && (
        <nav aria-label="Breadcrumb">
          <ol className="flex items-center gap-2 text-sm">
            <li>
              <Link to="/" className="text-[var(--color-lime)] hover:underline">
                Sign in
              </Link>
            </li>
            <li aria-hidden="true">
              <ArrowRight2 size={14} color="currentColor" />
            </li>
            <li aria-current="page" className="text-[var(--color-text-primary)]">
              Support
            </li>
          </ol>
        </nav>
      )}
      <Tabs items={tabItems} variant="brand" activeKey={activeKey} onChange={setActiveKey} />
      <TabPanels activeKey={activeKey} className="min-h-0 flex-1">
        <TabPanel tabKey="faq">
          <FaqPanel />
        </TabPanel>
        <TabPanel tabKey="contact-us">
          <ContactUsPanel />
        </TabPanel>
      </TabPanels>
    </section>
  );
}
