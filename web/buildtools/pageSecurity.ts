// Build-time hardening of the main page: an optional analytics tag and a content security
// policy that allows only the page's own scripts (by origin and by hash of each inline script).

import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

export const analyticsHost = 'https://www.googletagmanager.com';

const measurementIdPattern = /^G-[A-Z0-9]{10}$/;

/**
 * Checks the analytics measurement id of the build. Blank means no analytics.
 * Anything but "G-" and ten capital letters or digits stops the build.
 */
export function checkMeasurementId(raw: string | undefined): string | undefined {
  const id = (raw ?? '').trim();
  if (id === '') return undefined;
  if (!measurementIdPattern.test(id)) {
    throw new Error(`VITE_GA_MEASUREMENT_ID must be "G-" followed by ten capital letters or digits (got "${id}")`);
  }
  return id;
}

/** The analytics loader script and the inline script that sets up the data layer. */
export function analyticsTags(measurementId: string): string {
  return [
    `<script async src="${analyticsHost}/gtag/js?id=${measurementId}"></script>`,
    '<script>',
    'window.dataLayer = window.dataLayer || [];',
    'function gtag() { window.dataLayer.push(arguments); }',
    "gtag('js', new Date());",
    `gtag('config', '${measurementId}');`,
    '</script>',
  ].join('\n    ');
}

const scriptElement = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;

/** CSP source expressions ('sha256-…') for every inline script of the page, in page order. */
export function inlineScriptHashes(html: string): string[] {
  const hashes: string[] = [];
  for (const [, attributes, body] of html.matchAll(scriptElement)) {
    if (/\bsrc\s*=/i.test(attributes ?? '')) continue;
    const digest = createHash('sha256')
      .update(body ?? '', 'utf8')
      .digest('base64');
    const source = `'sha256-${digest}'`;
    if (!hashes.includes(source)) hashes.push(source);
  }
  return hashes;
}

export function contentSecurityPolicy(scriptHashes: string[], allowAnalytics: boolean): string {
  const scriptSources = ["'self'", ...scriptHashes, ...(allowAnalytics ? [analyticsHost] : [])];
  return [
    `script-src ${scriptSources.join(' ')}`,
    "object-src 'none'",
    "base-uri 'none'",
    // Ignored by browsers when it comes in a meta element; the server answering the page
    // should send it as a header as well.
    "frame-ancestors 'none'",
  ].join('; ');
}

/**
 * Adds the analytics tag (when a measurement id is given) before the page's first script,
 * then the policy right after the character set, ahead of every script.
 */
export function securePage(html: string, measurementId?: string): string {
  let page = html;
  if (measurementId) {
    const firstScript = /<script\b|<\/head>/i.exec(page);
    if (!firstScript) throw new Error('The main page has no </head>');
    const at = firstScript.index;
    page = `${page.slice(0, at)}${analyticsTags(measurementId)}\n    ${page.slice(at)}`;
  }
  const policy = contentSecurityPolicy(inlineScriptHashes(page), measurementId !== undefined);
  const meta = `<meta http-equiv="Content-Security-Policy" content="${policy}" />`;
  const charset = /<meta\s+charset=[^>]*>/i.exec(page);
  if (!charset) throw new Error('The main page has no <meta charset> element');
  const at = charset.index + charset[0].length;
  return `${page.slice(0, at)}\n    ${meta}${page.slice(at)}`;
}

export const splashPagePath = '/splashscreen.html';

/** Every page but the splash page gets the policy: the splash's one script is its logo's load-failure handler. */
export function isMainPage(pagePath: string): boolean {
  return pagePath.split(/[?#]/)[0] !== splashPagePath;
}

/**
 * Vite plugin: secures the main page in the build and on the dev server (where the inline
 * scripts the dev tooling adds are hashed the same way). Runs after every other page transform.
 */
export function pageSecurity(rawMeasurementId: string | undefined): Plugin {
  const measurementId = checkMeasurementId(rawMeasurementId);
  return {
    name: 'orvantelix:page-security',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler: (html, context) => (isMainPage(context.path) ? securePage(html, measurementId) : html),
    },
  };
}
