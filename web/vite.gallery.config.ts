import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The kit gallery: a page of every kit component in both themes, built only by the browser tests
// (into a folder of their own), with the editor benchmark's page; it is not part of the application's build.
const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root,
  publicDir: false,
  plugins: [react()],
  build: {
    outDir: 'dist-gallery',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: {
        gallery: fileURLToPath(new URL('./gallery/index.html', import.meta.url)),
        // The editor benchmark's page.
        editorBench: fileURLToPath(new URL('./gallery/editor-bench.html', import.meta.url)),
        // The assistant's composer, mention menu and connect dialog with a stand-in chat controller.
        assistant: fileURLToPath(new URL('./gallery/assistant.html', import.meta.url)),
        // The streamed-reply benchmark's page.
        streamBench: fileURLToPath(new URL('./gallery/stream-bench.html', import.meta.url)),
        // The Files sidebar benchmark's page.
        sidebarBench: fileURLToPath(new URL('./gallery/sidebar-bench.html', import.meta.url)),
        // The cloud runner client and its dependencies dialog against a runner stand-in.
        cloudRunner: fileURLToPath(new URL('./gallery/cloud-runner.html', import.meta.url)),
        // The forward-run hub benchmark's page.
        forwardHubBench: fileURLToPath(new URL('./gallery/forward-hub-bench.html', import.meta.url)),
        // The chat benchmark's page: the assistant tab opening a long saved chat.
        chatBench: fileURLToPath(new URL('./gallery/chat-bench.html', import.meta.url)),
        // The Load/Save row of the run dialogs over a small backtest form.
        runConfig: fileURLToPath(new URL('./gallery/run-config.html', import.meta.url)),
      },
    },
  },
});
