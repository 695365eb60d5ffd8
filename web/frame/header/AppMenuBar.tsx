import { useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { docsUrl } from '../appConstants';
import { exportAppConfig, importAppConfig, signOut } from '../appMenu/actions';
import { useAppStore } from '../store/appStore';
import { openExternalUrl } from '../updates/openExternalUrl';
import { AboutDialog } from './AboutDialog';
import { runAppMenuCommand } from './appMenuActions';
import { visibleMenus, type AppMenuItem } from './appMenus';
import { MenuDropdown } from './MenuDropdown';

/** The menu bar of the header: File, Help and Account while signed in, only Help otherwise. */
export function AppMenuBar() {
  const isAuthenticated = useAppStore((state) => state.isAuthenticated);
  const clearUserAndIsAuthenticated = useAppStore((state) => state.clearUserAndIsAuthenticated);
  const navigate = useNavigate();
  const [openMenu, setOpenMenu] = useState<string | null>(null);
  const [anchor, setAnchor] = useState<DOMRect | null>(null);
  const [aboutOpen, setAboutOpen] = useState(false);
  const titleButtons = useRef<Record<string, HTMLButtonElement | null>>({});

  const handleAppMenuAction = (item: AppMenuItem) => {
    switch (item.action) {
      case 'support':
        void navigate('/support');
        break;
      case 'logout':
        void signOut(clearUserAndIsAuthenticated, (to) => void navigate(to));
        break;
      case 'export_config':
        void exportAppConfig();
        break;
      case 'import_config':
        void importAppConfig();
        break;
      case 'about':
        setAboutOpen(true);
        break;
      case 'documentation':
        void openExternalUrl(docsUrl);
        break;
      case 'notifications':
        void navigate('/notifications');
        break;
      default:
        // export_orvantelix, import_orvantelix_py, save_as: the IDE's commands.
        runAppMenuCommand(item.action);
        break;
    }
    setOpenMenu(null);
  };

  const menus = visibleMenus(isAuthenticated);
  const entries = menus.find(([title]) => title === openMenu)?.[1];

  return (
    <>
      <div role="menubar" className="flex min-w-0 items-center gap-1 overflow-hidden">
        {menus.map(([title]) => (
          <button
            key={title}
            ref={(element) => {
              titleButtons.current[title] = element;
            }}
            type="button"
            data-no-drag=""
            aria-haspopup="menu"
            aria-expanded={openMenu === title}
            className="shrink-0 rounded border-0 bg-transparent px-3 py-1 text-[13px] font-normal text-[var(--color-text-primary)] hover:bg-[var(--color-bg-hover)]"
            onClick={() => {
              setAnchor(titleButtons.current[title]?.getBoundingClientRect() ?? null);
              setOpenMenu(title);
            }}
          >
            {title}
          </button>
        ))}
      </div>
      {openMenu !== null && entries ? (
        <MenuDropdown
          items={[...entries]}
          anchorRect={anchor}
          onItemClick={handleAppMenuAction}
          onClose={() => setOpenMenu(null)}
        />
      ) : null}
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
    </>
  );
}
