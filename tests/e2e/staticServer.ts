// A small static server for the built pages that answers like the desktop shell's asset server:
// the path without query, one trailing "/" dropped, then path, path + ".html",
// path + "/index.html", and else the main page.

import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';

const contentTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
};

async function readAsset(root: string, key: string): Promise<Buffer | undefined> {
  if (!key.startsWith('/') || key.split('/').includes('..')) return undefined;
  try {
    return await readFile(path.join(root, key));
  } catch {
    return undefined; // missing, or a folder
  }
}

export async function findAsset(root: string, url: string): Promise<{ key: string; body: Buffer }> {
  let key = url.split(/[?#]/, 1)[0] ?? '';
  if (key.endsWith('/')) key = key.slice(0, -1);
  for (const candidate of [key, `${key}.html`, `${key}/index.html`, '/index.html']) {
    const body = await readAsset(root, candidate);
    if (body) return { key: candidate, body };
  }
  throw new Error(`${root} has no index.html`);
}

export interface StaticSite {
  url: string;
  /** Serves `text` at `key` ("/backend_port.json") from this server only, over the folder's own file. */
  setFile(key: string, text: string): void;
  close(): Promise<void>;
}

export interface ServeOptions {
  /**
   * A text the build holds in place of an address only known at run time: every occurrence in the served
   * pages and scripts is answered as `to`, so that one build serves servers with different addresses.
   */
  replace?: { from: string; to: string };
}

const textTypes = new Set(['.html', '.js', '.css', '.json']);

export async function serveStatic(root: string, options: ServeOptions = {}): Promise<StaticSite> {
  const ownFiles = new Map<string, Buffer>();
  // A rewritten asset is kept: the pages load the same large scripts again and again.
  const rewritten = new Map<string, Buffer>();
  const answer = async (url: string) => {
    const ownKey = url.split(/[?#]/, 1)[0] ?? '';
    const own = ownFiles.get(ownKey);
    if (own !== undefined) return { key: ownKey, body: own };
    const found = await findAsset(root, url);
    const replace = options.replace;
    if (replace === undefined || !textTypes.has(path.extname(found.key))) return found;
    let body = rewritten.get(found.key);
    if (body === undefined) {
      body = Buffer.from(found.body.toString('utf8').replaceAll(replace.from, replace.to));
      rewritten.set(found.key, body);
    }
    return { key: found.key, body };
  };
  const server: Server = createServer((request, response) => {
    answer(request.url ?? '/').then(
      ({ key, body }) => {
        const type = contentTypes[path.extname(key)] ?? 'application/octet-stream';
        response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
        response.end(body);
      },
      (error: unknown) => {
        response.writeHead(500, { 'Content-Type': 'text/plain' });
        response.end(String(error));
      },
    );
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    setFile: (key, text) => void ownFiles.set(key, Buffer.from(text)),
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
