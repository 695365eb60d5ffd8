// The interface's publisher run in Node against the engine stand-in (the broker reads) and the remote-service
// stand-in (sharing, publish, OAuth broker tokens), with the address of every request it sends recorded.

import { vi } from 'vitest';
import { startEngineSubstitute, type EngineSubstitute } from '../../../substitutes/py-core/launch';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../../substitutes/remote/launch';

export interface PublishStandIns {
  engine: EngineSubstitute;
  remote: RemoteSubstitute;
  /** The addresses the interface sent requests to, oldest first; callers empty it between runs. */
  sent: string[];
  frame: typeof import('../../frame');
  publisher: typeof import('../performancePublisher');
  sharing: typeof import('../tradingPublish');
  /** Signs a user of the remote stand-in in, as the interface keeps a session; gives its token. */
  signIn(): Promise<string>;
  /** A broker connection of the signed-in user made at the remote stand-in; gives its link id. */
  oauthLink(token: string): Promise<string>;
  stop(): Promise<void>;
}

export async function startPublishStandIns(): Promise<PublishStandIns> {
  const engine = await startEngineSubstitute();
  const remote = await startRemoteSubstitute().catch(async (error: unknown) => {
    await engine.stop();
    throw error;
  });
  const realFetch = globalThis.fetch;
  const sent: string[] = [];
  vi.stubGlobal('fetch', (input: string | URL | Request, init?: RequestInit) => {
    const address = input instanceof Request ? input.url : String(input);
    // Outside the shell the interface finds the engine's port in the page's backend_port.json.
    if (address.startsWith('/backend_port.json')) return Promise.resolve(Response.json({ port: engine.port }));
    sent.push(address);
    return realFetch(input, init);
  });
  vi.stubEnv('VITE_REMOTE_SERVER_URL', remote.url);
  vi.resetModules();
  const [frame, publisher, sharing] = await Promise.all([
    import('../../frame'),
    import('../performancePublisher'),
    import('../tradingPublish'),
  ]);
  const asUser = (token: string) => ({ Authorization: token, 'Content-Type': 'application/json' });

  return {
    engine,
    remote,
    sent,
    frame,
    publisher,
    sharing,
    async signIn() {
      const { token, user } = await remote.openSession();
      frame.useAppStore.getState().setUser(user);
      return token;
    },
    async oauthLink(token) {
      const start = await realFetch(`${remote.url}/api/v1/alpaca/oauth/start`, {
        method: 'POST',
        headers: asUser(token),
        body: JSON.stringify({ return_url: 'orvantelix://app/open?next=%2Faccount', connection_label: 'Stand-in' }),
      });
      if (!start.ok) throw new Error(`the OAuth start answered ${start.status}`);
      const attempt = (await remote.oauthAttempts()).at(-1);
      if (!attempt) throw new Error('no OAuth sign-in under way');
      await remote.oauthCallback(attempt.state);
      const pending = await realFetch(`${remote.url}/api/v1/alpaca/oauth/pending-account`, { headers: asUser(token) });
      const { link_id } = (await pending.json()) as { link_id: string };
      return link_id;
    },
    async stop() {
      vi.unstubAllGlobals();
      vi.unstubAllEnvs();
      await Promise.all([engine.stop(), remote.stop()]);
    },
  };
}
