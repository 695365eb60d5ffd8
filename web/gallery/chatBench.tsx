// The chat benchmark's page: the assistant tab as the IDE shows it (session bar, transcript, message box), its
// controller opening a saved chat of 1,000 messages from the page's storage copy, with hooks on the window that
// time the opening to the first paint and each keystroke in the message box beside that transcript.

import { useState } from 'react';
import {
  AssistantChat,
  AssistantChatProvider,
  defaultModelKeys,
  loadAiChats,
  type AiChatsState,
  type ChatControllerDeps,
} from '../assistant';
import {
  OrvantelixIdeWorkspaceProvider,
  shellWorkspaceFileDeps,
  useOrvantelixIdeWorkspace,
  type IdeWorkspaceServices,
} from '../workspace';
import '../frame/styles.css';
import type { ChatBenchHooks } from './chatBenchHooks';
import { mountGalleryPage } from './mountPage';

// An even count, so that the last message is a reply carrying its end marker.
const MESSAGES = 2 * Math.ceil(Number(new URLSearchParams(window.location.search).get('messages') ?? 1000) / 2);
const reply = 'The crossover enters on the fast average. '.repeat(20);
const lastMarker = `Message ${MESSAGES - 1} ends here.`;

const saved: AiChatsState = {
  activeSessionId: 'bench-1',
  sessions: [
    {
      id: 'bench-1',
      title: 'Long chat',
      createdAt: 1,
      updatedAt: 2,
      messages: Array.from({ length: MESSAGES }, (_, i) =>
        i % 2 === 0
          ? { id: `m-${i}`, role: 'user' as const, content: `Question ${i}: how does step ${i} work?` }
          : {
              id: `m-${i}`,
              role: 'assistant' as const,
              content: `${i}: ${reply}\n\n\`\`\`py\nfast = sma(close, ${i % 50})\n\`\`\`\n\nMessage ${i} ends here.`,
            },
      ),
    },
  ],
};
const savedText = JSON.stringify(saved);

const memory = new Map<string, string>([
  [
    'orvantelix-ide-workspace-v1',
    JSON.stringify({
      version: 1,
      folders: [],
      tabs: [{ tabId: 'main', title: 'main.py', content: 'x = 1\n', folderId: null }],
      activeTabId: 'main',
      openTabIds: ['main'],
      workspaceRootPath: '/bench',
      savedAt: 1,
    }),
  ],
  ['orvantelix-ide-workspace-root-path', '/bench'],
  ['orvantelixAiChats', savedText],
]);
const storage = {
  getItem: (key: string) => memory.get(key) ?? null,
  setItem: (key: string, value: string) => void memory.set(key, value),
  removeItem: (key: string) => void memory.delete(key),
} as unknown as Storage;
const services: IdeWorkspaceServices = {
  files: { ...shellWorkspaceFileDeps, isDesktopShell: () => false, storage: () => storage },
  store: { alert: () => undefined, isDesktopShell: () => false, removeEditorState: () => undefined },
};
// No configuration file: the load parses the storage copy's text, as after a failed configuration read.
const noConfig = { init: async () => undefined, get: (_key: string, fallback?: unknown) => fallback, set: async () => {} };
const deps: ChatControllerDeps = {
  loadChats: () => loadAiChats({ config: noConfig, storage: () => storage }),
  saveChats: async () => undefined,
};

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const afterPaint = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));

const keystrokes: { handledMs: number; paintedMs: number }[] = [];
let keyDownAt = 0;
window.addEventListener('keydown', () => void (keyDownAt = performance.now()), true);
window.addEventListener(
  'input',
  () => {
    const started = keyDownAt;
    let handledMs = 0;
    setTimeout(() => (handledMs = performance.now() - started), 0);
    void afterPaint().then((painted) => keystrokes.push({ handledMs, paintedMs: painted - started }));
  },
  true,
);

const hooks: ChatBenchHooks = {
  ready: false,
  messages: saved.sessions[0]!.messages.length,
  savedChars: savedText.length,
  open: async () => 0,
  close: async () => undefined,
  takeKeystrokes: () => keystrokes.splice(0),
};
(window as unknown as { chatBench: ChatBenchHooks }).chatBench = hooks;

function Bench() {
  const workspace = useOrvantelixIdeWorkspace();
  const [shown, setShown] = useState({ on: false, key: 0 });
  hooks.ready = workspace.workspaceReady;
  hooks.open = async () => {
    const started = performance.now();
    setShown((current) => ({ on: true, key: current.key + 1 }));
    for (;;) {
      await nextFrame();
      const chat = document.querySelector('[data-testid="assistant-chat"]');
      if (chat?.textContent?.includes(lastMarker)) break;
    }
    return (await afterPaint()) - started;
  };
  hooks.close = async () => {
    setShown((current) => ({ ...current, on: false }));
    await afterPaint();
  };
  // A new provider each time: a fresh controller loads the saved chat again.
  return (
    <div style={{ height: 800, width: 420, display: 'flex', flexDirection: 'column' }}>
      {shown.on ? (
        <AssistantChatProvider key={shown.key} deps={deps}>
          <AssistantChat modelKeys={defaultModelKeys()} onModelKeysChange={() => undefined} />
        </AssistantChatProvider>
      ) : null}
    </div>
  );
}

mountGalleryPage(
  <OrvantelixIdeWorkspaceProvider services={services}>
    <Bench />
  </OrvantelixIdeWorkspaceProvider>,
);
