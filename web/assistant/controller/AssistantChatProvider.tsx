// Holds the assistant chat's controller beside the IDE workspace, for as long as the workspace lives: the chat
// view may come and go with the panel while a run goes on. A waiting chat save is written before sign-out,
// before the window closes, when the page goes away and when the provider ends.

import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { registerBeforeClose, registerBeforeSignOut } from '../../frame';
import { useLiveIdeWorkspace } from '../../workspace';
import { createChatController, type ChatController, type ChatControllerDeps } from './chatController';

const ChatControllerContext = createContext<ChatController | null>(null);

export function AssistantChatProvider({ children, deps }: { children?: ReactNode; deps?: ChatControllerDeps }) {
  // Read by a run when it begins and by its edit steps for the live text: the workspace read at each access, so
  // that a keystroke in the editor redraws nothing here.
  const workspace = useLiveIdeWorkspace();
  const [controller] = useState(() => createChatController(deps));
  controller.setWorkspace(workspace);

  useEffect(() => {
    const flush = () => controller.flush();
    const removeSignOut = registerBeforeSignOut(flush);
    const removeClose = registerBeforeClose(flush);
    const onPageHide = () => void controller.flush();
    window.addEventListener('pagehide', onPageHide);
    return () => {
      removeSignOut();
      removeClose();
      window.removeEventListener('pagehide', onPageHide);
      void controller.dispose();
    };
  }, [controller]);

  return <ChatControllerContext.Provider value={controller}>{children}</ChatControllerContext.Provider>;
}

/** The controller of the provider; without one (a page of its own), one that lives with the calling view. */
export function useChatController(): ChatController {
  const shared = useContext(ChatControllerContext);
  const workspace = useLiveIdeWorkspace();
  const [own] = useState(() => (shared ? null : createChatController()));
  if (own) own.setWorkspace(workspace);
  useEffect(() => {
    if (!own) return;
    return () => void own.dispose();
  }, [own]);
  return shared ?? own!;
}
