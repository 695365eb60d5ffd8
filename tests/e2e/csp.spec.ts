import { securePage } from '../../web/buildtools/pageSecurity';
import { expect, recordPolicyViolations, test } from './fixtures';

// The browser itself decides whether the policy's hashes match the page's inline scripts.
const page = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Policy</title>
    <script>window.ownInline = true;</script>
  </head>
  <body></body>
</html>`;

test("the policy runs the page's own inline scripts and the analytics tag, and nothing else", async ({
  page: browserPage,
  site,
}) => {
  const secured = securePage(page, 'G-AB12CD34EF').replace('</body>', '<script>window.injected = true;</script></body>');
  const analyticsRequests: string[] = [];
  await browserPage.route('https://www.googletagmanager.com/**', (route) => {
    analyticsRequests.push(route.request().url());
    return route.fulfill({ contentType: 'text/javascript', body: 'window.analyticsLoaded = true;' });
  });
  await browserPage.route(`${site}/policy.html`, (route) => route.fulfill({ contentType: 'text/html', body: secured }));
  const policyViolations = await recordPolicyViolations(browserPage);

  await browserPage.goto('/policy.html');
  await expect.poll(() => browserPage.evaluate(() => 'analyticsLoaded' in window)).toBe(true);

  const state = await browserPage.evaluate(() => ({
    ownInline: 'ownInline' in window,
    injected: 'injected' in window,
    dataLayer: (window as unknown as { dataLayer: unknown[][] }).dataLayer.map((entry) => entry[0]),
  }));
  expect(state).toEqual({ ownInline: true, injected: false, dataLayer: ['js', 'config'] });
  expect(analyticsRequests).toEqual(['https://www.googletagmanager.com/gtag/js?id=G-AB12CD34EF']);
  expect(await policyViolations()).toEqual(['script-src-elem inline']);
});
