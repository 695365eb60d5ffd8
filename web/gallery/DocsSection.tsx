import { useState } from 'react';
import { DocumentationPanel } from '../assistant';

/** The documentation panel in a narrow column, as in the IDE's right-hand panel; the page plays the host. */
export function DocsSection() {
  const [activeDocumentId, setActiveDocumentId] = useState<string | null>(null);
  return (
    <div data-testid="docs-host" data-active-document={activeDocumentId ?? ''} style={{ width: 300, height: 520 }}>
      <DocumentationPanel activeDocumentId={activeDocumentId} onActiveDocumentIdChange={setActiveDocumentId} />
    </div>
  );
}
