import { SidebarLeft, SidebarRight } from 'iconsax-react';
import { motion } from 'framer-motion';
import { useOrvantelixRightSidebar } from '../ide';

const collapsedWidthPx = 48;

/** The IDE's right-hand "Tools & Resources" panel: a 48 px strip when collapsed, the stored width when open. */
export function ToolsResourcesPanel() {
  const { isExpanded, toggle, sidebarWidthPx } = useOrvantelixRightSidebar();
  return (
    <motion.aside
      aria-label="Tools & Resources"
      className="flex h-full shrink-0 flex-col overflow-hidden border-l border-border-subtle bg-bg-secondary"
      initial={false}
      animate={{ width: isExpanded ? sidebarWidthPx : collapsedWidthPx }}
      transition={{ duration: 0.25, ease: 'easeInOut' }}
      data-testid="tools-resources-panel"
    >
      <div className={isExpanded ? 'flex items-center justify-between gap-2 p-2' : 'flex justify-center p-2'}>
        {isExpanded && <span className="truncate text-sm font-semibold text-text-primary">Tools &amp; Resources</span>}
        <button
          type="button"
          onClick={toggle}
          aria-label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
          title={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
          className="rounded-sm p-1 text-text-secondary hover:bg-bg-hover hover:text-text-primary"
        >
          {isExpanded ? <SidebarRight size={18} /> : <SidebarLeft size={18} />}
        </button>
      </div>
    </motion.aside>
  );
}
