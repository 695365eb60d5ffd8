/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_DEFAULT_REMOTE_SERVER_URL?: string;
  readonly VITE_REMOTE_SERVER_URL?: string;
  readonly VITE_SITE_URL?: string;
  readonly VITE_DOCS_URL?: string;
  readonly VITE_SUPPORT_EMAIL?: string;
  readonly VITE_FEEDBACK_BOARD_URL?: string;
  readonly VITE_GETTING_STARTED_URL?: string;
  readonly VITE_GA_MEASUREMENT_ID?: string;
  readonly VITE_BROKER_PAPER_KEY_PREFIX?: string;
  readonly VITE_BROKER_LIVE_KEY_PREFIX?: string;
  readonly VITE_BROKER_OAUTH_DOMAIN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
