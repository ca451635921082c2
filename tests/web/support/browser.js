// Headless Chromium from the system (no browser download), and small helpers
// for what the tests look at: sign-in, the stored settings, screenshots.

import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { kPasswords } from './server.js';

const kArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export const kDesktop = { width: 1280, height: 800 };

// CHROMIUM, or the first chromium on PATH.
function ChromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const dirs = (process.env.PATH ?? '').split(path.delimiter).filter(Boolean);
  const found = dirs.map((dir) => path.join(dir, 'chromium')).find((file) => existsSync(file));
  if (!found) throw new Error('chromium is neither in CHROMIUM nor on PATH');
  return found;
}

export function LaunchBrowser() {
  return chromium.launch({ executablePath: ChromiumPath(), args: kArgs });
}

// A page that records its script errors, its console errors, every answer
// with an error status and any request that leaves the server. `options` go
// to the browser context (colour scheme, forced colours, pixel ratio).
export async function NewPage(browser, base, viewport = kDesktop, options = {}) {
  const context = await browser.newContext({ baseURL: base, viewport, ...options });
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(error.message));
  page.consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.consoleErrors.push(message.text());
  });
  page.failedAnswers = [];
  page.on('response', (response) => {
    if (response.status() >= 400) page.failedAnswers.push(`${response.status()} ${response.url()}`);
  });
  page.foreignRequests = [];
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(`${base}/`) && !url.startsWith('data:')) page.foreignRequests.push(url);
  });
  return page;
}

export async function SignIn(page, name) {
  await page.goto('/');
  await page.getByLabel('User name').fill(name);
  await page.getByLabel('Password').fill(kPasswords[name]);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

// The theme page, signed in as the administrator, once it has read everything.
export async function OpenThemePage(browser, base, viewport, options) {
  const page = await NewPage(browser, base, viewport, options);
  await SignIn(page, 'admin');
  await page.waitForURL('**/theme/');
  await page.locator('body[data-ready="true"]').waitFor();
  return page;
}

export async function StoredSettings(base) {
  const answer = await fetch(`${base}/api?api=VEXO.Core.Theme.Login&version=1&method=get`);
  const body = await answer.json();
  if (!body.success) throw new Error(`get failed: ${JSON.stringify(body)}`);
  return body.data;
}

let screenshotDir = null;

// Where the screenshots of the pages are kept: SCREENSHOT_DIR, or a temp folder.
export function ScreenshotPath(name) {
  screenshotDir ??= process.env.SCREENSHOT_DIR || mkdtempSync(path.join(os.tmpdir(), 'vexo-shots-'));
  mkdirSync(screenshotDir, { recursive: true });
  return path.join(screenshotDir, name);
}

// The text of `locator` once it matches `pattern`, or its last text after a
// few seconds, so that the caller's assertion shows what was there instead.
export async function TextSoon(locator, pattern, timeoutMs = 10000) {
  await locator.filter({ hasText: pattern }).first().waitFor({ timeout: timeoutMs }).catch(() => {});
  return (await locator.first().textContent()) ?? '';
}

// Clicks Apply (or `button`) on the theme page and waits for the outcome;
// returns the status text.
export async function ApplyAndRead(page, button = page.getByRole('button', { name: 'Apply' })) {
  await button.click();
  const status = page.locator('#status[data-tone="success"], #status[data-tone="error"]');
  await status.waitFor({ timeout: 20000 });
  return status.textContent();
}

// Stores settings straight through the API with `page`'s session, to reach
// states and values the page itself never sends. Returns the answer.
export function SetThroughApi(page, params) {
  return page.evaluate(async (fields) => {
    const session = await (await fetch('/auth/session')).json();
    const body = new URLSearchParams({
      api: 'VEXO.Core.Theme.Login', version: '1', method: 'set', ...fields,
    });
    const answer = await fetch('/api', {
      method: 'POST', body, headers: { 'X-CSRF-Token': session.data.csrf_token },
    });
    return answer.json();
  }, params);
}

// Sets a look straight through the API with `page`'s session: `images` maps
// "logo" and "background" to PNG files, each uploaded to its login history
// and switched on from there, before the `set` of `params` and them.
export async function SetLookThroughApi(page, params, images = {}) {
  const session = await (await page.request.get('/auth/session')).json();
  const headers = { 'X-CSRF-Token': session.data.csrf_token };
  const fields = { ...params };
  for (const [kind, file] of Object.entries(images)) {
    const answer = await page.request.post('/api', {
      headers,
      multipart: {
        api: 'VEXO.Core.Theme.Image', version: '1', method: 'upload', type: `login_${kind}`,
        upload_image: { name: path.basename(file), mimeType: 'image/png', buffer: readFileSync(file) },
      },
    });
    const body = await answer.json();
    if (!body.success) throw new Error(`upload of ${file} failed: ${JSON.stringify(body)}`);
    Object.assign(fields, {
      [`enable_${kind}_customize`]: 'true', [`${kind}_type`]: 'history', [`${kind}_path`]: body.data.filename,
    });
  }
  return SetThroughApi(page, fields);
}
