import { useMemo, useState, type ComponentType } from 'react';
import { Badge, Button, Input, joinClassNames, SearchNormal1 } from '../../frame';
import type { ArticleProps } from './articleParts';
import { docStyles } from './docStyles';
import {
  docTopics,
  filterDocTopics,
  isDocumentationArticleId,
  resultLineText,
  type DocTopic,
  type DocumentationArticleId,
} from './docTopics';
import { docArticleViews } from './articles/articleViews';

export interface DocumentationPanelProps {
  activeDocumentId: string | null;
  onActiveDocumentIdChange: (id: string | null) => void;
}

function articleFor(id: string | null): ComponentType<ArticleProps> | undefined {
  return isDocumentationArticleId(id) ? docArticleViews[id] : undefined;
}

/** The searchable topic list, or the open article named by the host. Keeps only the search text. */
export function DocumentationPanel({ activeDocumentId, onActiveDocumentIdChange }: DocumentationPanelProps) {
  const [searchText, setSearchText] = useState('');
  const query = searchText.trim().toLowerCase();
  const sections = useMemo(() => filterDocTopics(docTopics, query), [query]);
  const count = sections.reduce((sum, section) => sum + section.items.length, 0);
  const Article = articleFor(activeDocumentId);

  return (
    <div className={docStyles.shellRoot}>
      <div className={docStyles.shellBox}>
        {Article ? (
          <Article onBack={() => onActiveDocumentIdChange(null)} />
        ) : (
          <>
            <div className={docStyles.searchHeader}>
              <Input
                inputSize="sm"
                placeholder="Search documentation…"
                aria-label="Search documentation"
                leadingIcon={<SearchNormal1 size={16} color="var(--color-text-tertiary)" />}
                value={searchText}
                onChange={(event) => setSearchText(event.target.value)}
              />
            </div>
            <div className={docStyles.listArea}>
              {query !== '' && <p className={docStyles.resultLine}>{resultLineText(count, searchText)}</p>}
              {count === 0 ? (
                <div className={docStyles.searchEmpty}>No documentation topics match your search.</div>
              ) : (
                <div className={docStyles.sections}>
                  {sections.map((section) => (
                    <section key={section.id} aria-label={section.title}>
                      <h2 className={docStyles.sectionHeading}>{section.title.toUpperCase()}</h2>
                      <div className={docStyles.topicList}>
                        {section.items.map((topic) => (
                          <TopicCard key={topic.id} topic={topic} onOpen={onActiveDocumentIdChange} />
                        ))}
                      </div>
                    </section>
                  ))}
                </div>
              )}
            </div>
          </>
        )}
      </div>
    </div>
  );
}

function TopicCard({ topic, onOpen }: { topic: DocTopic; onOpen: (id: DocumentationArticleId) => void }) {
  const text = (
    <span className={docStyles.topicText}>
      <span className={docStyles.topicTitle}>{topic.title}</span>
      <span className={docStyles.topicSummary}>{topic.summary}</span>
    </span>
  );
  const id = topic.id;
  if (isDocumentationArticleId(id)) {
    return (
      <Button
        variant="ghost"
        fullWidth
        className={joinClassNames(docStyles.topicCardSurface, docStyles.topicButton, 'group')}
        onClick={() => onOpen(id)}
      >
        {text}
      </Button>
    );
  }
  return (
    <div className={joinClassNames(docStyles.topicCardSurface, docStyles.topicStatic)}>
      {text}
      <Badge variant="neutral" size="sm">
        Soon
      </Badge>
    </div>
  );
}
