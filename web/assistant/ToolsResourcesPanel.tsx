// The IDE's right-hand "Tools & Resources" panel: the documentation and the assistant behind a two-button tab
// control. Collapsed it is a 48 px strip; expanded it takes the right sidebar's width. Only the chosen tool is
// mounted, and only while the panel is expanded; the assistant's chat itself lives beside the workspace.

import { useEffect, useRef, useState } from 'react';
import { AnimatePresence, motion } from 'framer-motion';
import { Book1, SidebarLeft, SidebarRight } from '../frame';
import { useOrvantelixRightSidebar } from '../workspace';
import { AssistantRobotIcon } from './chat/AssistantRobotIcon';
import type { ModelKeys } from './chat/modelKeys';
import { AssistantChat } from './controller/AssistantChat';
import { DocumentationPanel } from './docs/DocumentationPanel';
import {
  defaultUiState,
  loadUiState,
  normalizeUiState,
  saveUiState,
  type ResourcePanelState,
  type UiStateStore,
} from './panel/uiState';

export const collapsedPanelWidth = 48;
const headerHeightPx = 52;
const fade = { initial: { opacity: 0 }, animate: { opacity: 1 }, exit: { opacity: 0 }, transition: { duration: 0.2 } };

const tabIds = { documentation: 'resource-tab-docs', orvantelixAi: 'resource-tab-orvantelix-ai' } as const;

const defaultStore: UiStateStore = { loadUiState, saveUiState };

export interface ToolsResourcesPanelProps {
  /** Where the record is kept; the configuration and the protected store unless a test hands in its own. */
  uiStore?: UiStateStore;
}

export function ToolsResourcesPanel({ uiStore = defaultStore }: ToolsResourcesPanelProps = {}) {
  const { isExpanded, toggle, sidebarWidthPx } = useOrvantelixRightSidebar();
  const [ui, setUi] = useState<ResourcePanelState>(defaultUiState);
  const store = useRef(uiStore);

  useEffect(() => {
    let mounted = true;
    void store.current.loadUiState().then((loaded) => {
      if (!mounted) return;
      setUi(loaded);
      void store.current.saveUiState(loaded);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const change = (field: Partial<ResourcePanelState>) =>
    setUi((previous) => {
      const next = normalizeUiState({ ...previous, ...field });
      void store.current.saveUiState(next);
      return next;
    });

  const tab = ui.resourceTab;
  const tabButton = (id: 'documentation' | 'orvantelixAi', label: string, icon: React.ReactNode) => (
    <button
      type="button"
      role="tab"
      id={tabIds[id]}
      title={label}
      aria-label={label}
      aria-selected={tab === id}
      aria-controls="right-sidebar-panel"
      onClick={() => change({ resourceTab: id })}
      // No padding: the page's base rule pads every button, which would leave the 2 rem square no room for its icon.
      className={`segBtn flex h-8 w-8 items-center justify-center rounded-sm border-0 p-0 ${
        tab === id ? 'bg-bg-lime-strong text-lime' : 'bg-transparent text-text-secondary hover:bg-bg-hover'
      }`}
    >
      {icon}
    </button>
  );

  return (
    <motion.aside
      aria-label="Tools & Resources"
      className="flex h-full shrink-0 flex-col overflow-hidden rounded-sm border border-border-subtle bg-bg-secondary"
      initial={false}
      animate={{ width: isExpanded ? sidebarWidthPx : collapsedPanelWidth }}
      transition={{ duration: 0.25, ease: 'easeInOut' }}
      data-testid="tools-resources-panel"
    >
      <div
        style={{ height: headerHeightPx }}
        className={`flex shrink-0 items-center gap-2 bg-bg-elevated px-2 ${
          isExpanded ? 'justify-between border-b border-border-subtle' : 'justify-center'
        }`}
      >
        {isExpanded && (
          <span className="min-w-0 truncate text-sm font-medium text-text-secondary">Tools &amp; Resources</span>
        )}
        <div className="flex shrink-0 items-center gap-1">
          {isExpanded && (
            <div role="tablist" aria-label="Tools panel" className="segmented flex items-center gap-0.5">
              {tabButton('documentation', 'Documentation', <Book1 size={18} variant="Linear" />)}
              {tabButton('orvantelixAi', 'Orvantelix AI', <AssistantRobotIcon size={20} />)}
            </div>
          )}
          <button
            type="button"
            onClick={toggle}
            aria-label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
            title={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
            className="rounded-sm border-0 bg-transparent p-1 text-lime hover:bg-bg-hover"
          >
            {isExpanded ? <SidebarRight size={22} variant="Linear" /> : <SidebarLeft size={22} variant="Linear" />}
          </button>
        </div>
      </div>
      <div className="relative min-h-0 flex-1">
        <AnimatePresence initial={false} mode="popLayout">
          {isExpanded ? (
            <motion.div
              key="expanded"
              {...fade}
              role="tabpanel"
              id="right-sidebar-panel"
              aria-labelledby={tabIds[tab]}
              className={`absolute inset-0 flex min-h-0 flex-col ${
                tab === 'documentation' ? 'text-xs text-text-tertiary' : ''
              }`}
            >
              {tab === 'documentation' ? (
                <DocumentationPanel
                  activeDocumentId={ui.docsActiveDocumentId}
                  onActiveDocumentIdChange={(id) =>
                    change({ docsActiveDocumentId: id as ResourcePanelState['docsActiveDocumentId'] })
                  }
                />
              ) : (
                <AssistantChat
                  modelKeys={ui.orvantelixAiModelKeys}
                  onModelKeysChange={(keys: ModelKeys) => change({ orvantelixAiModelKeys: keys })}
                />
              )}
            </motion.div>
          ) : (
            <motion.div key="collapsed" {...fade} className="absolute inset-0 flex items-center justify-center">
              <span className="text-lg font-semibold text-text-tertiary" style={{ writingMode: 'vertical-rl' }}>
                Tools &amp; Resources
              </span>
            </motion.div>
          )}
        </AnimatePresence>
      </div>
    </motion.aside>
  );
}
