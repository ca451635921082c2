// The login page in a real browser against a real server: its default look,
// signing in (administrator, user, refusals) and keeping users out of /theme/.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { NewPage, ScreenshotPath, SignIn, TextSoon } from './support/browser.js';
import { Suite } from './support/suite.js';

const suite = Suite();

describe('the login page before anything is customised', () => {
  test('shows the default heading, the light style, the built-in logo and the weather', async () => {
  const page = await NewPage(suite.browser, suite.server.base);
  await page.goto('/');
  await page.getByLabel('User name').waitFor();
  const view = page.locator('#login-page');
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Welcome to VEXO');
  assert.equal(await view.getAttribute('data-style'), 'light');
  const card = await page.locator('.lv-card').evaluate((node) => getComputedStyle(node).backgroundColor);
  const [r, g, b] = card.match(/\d+(\.\d+)?/g).map(Number);
  assert.ok(Math.min(r, g, b) > 220, `the card is light: ${card}`);
  assert.ok(await page.locator('.lv-mark').isVisible(), 'the built-in mark is shown');
  assert.equal(await page.locator('.lv-logo').isVisible(), false, 'no custom logo is shown');
  const backdrop = await page.locator('.lv-backdrop').evaluate((node) => {
    const style = getComputedStyle(node);
    return { image: style.backgroundImage, kind: node.dataset.kind };
  });
  assert.equal(backdrop.kind, 'default');
  assert.match(backdrop.image, /gradient/, 'the default look is drawn, not a custom image');
  assert.ok(await page.locator('.lv-weather').isVisible(), 'weather "display" shows the weather area');
  await page.screenshot({ path: ScreenshotPath('login-default.png'), animations: 'disabled' });
  assert.deepEqual(page.scriptErrors, []);
  assert.deepEqual(page.foreignRequests, []);
  });
});

describe('signing in', () => {
  test('an administrator goes on to the theme settings page', async () => {
    const page = await NewPage(suite.browser, suite.server.base);
    await SignIn(page, 'admin');
    await page.waitForURL('**/theme/');
    await page.locator('body[data-ready="true"]').waitFor();
    assert.equal(await page.locator('#user-name').textContent(), 'admin');
    assert.ok(await page.getByRole('button', { name: 'Apply' }).isVisible());
  });

  test('refusals are said in words', async () => {
    const cases = [
      { name: 'admin', password: 'wrong-password', says: /user name or the password is wrong/i },
      { name: '', password: 'anything', says: /enter your user name and your password/i },
      { name: 'admin', password: '', says: /enter your user name and your password/i },
    ];
    const page = await NewPage(suite.browser, suite.server.base);
    await page.goto('/');
    for (const row of cases) {
      await page.getByLabel('User name').fill(row.name);
      await page.getByLabel('Password').fill(row.password);
      await page.getByRole('button', { name: 'Sign in' }).click();
      const alert = page.getByRole('alert');
      assert.match(await TextSoon(alert, row.says), row.says, JSON.stringify(row));
      assert.equal(new URL(page.url()).pathname, '/', JSON.stringify(row));
    }
  });

  test('repeated failures are answered with "try again later"', async () => {
    const page = await NewPage(suite.browser, suite.server.base);
    await page.goto('/');
    const alert = page.getByRole('alert');
    const seen = [];
    for (let attempt = 0; attempt < 10 && !/try again later/i.test(seen.at(-1) ?? ''); attempt++) {
      await page.getByLabel('User name').fill('mallory');
      await page.getByLabel('Password').fill(`guess-${attempt}`);
      const answer = page.waitForResponse((response) => response.url().endsWith('/auth/login'));
      await page.getByRole('button', { name: 'Sign in' }).click();
      await answer;
      await page.waitForFunction(() => !document.querySelector('button[type="submit"]').disabled);
      seen.push(await alert.textContent());
    }
    assert.match(seen.at(0), /wrong/i, 'the first failure is a plain refusal');
    assert.match(seen.at(-1), /too many attempts\. try again later/i, seen.join(' | '));
  });

  test('a user who is not an administrator is signed in, told that /theme/ is not for her and can sign out', async () => {
    const page = await NewPage(suite.browser, suite.server.base);
    await SignIn(page, 'alice');
    await page.getByText('Signed in as alice').waitFor();
    assert.equal(await page.getByRole('link', { name: 'Login page settings' }).isVisible(), false);

    await page.goto('/theme/');
    await page.locator('body[data-ready="true"]').waitFor();
    assert.equal(new URL(page.url()).pathname, '/theme/', 'no silent redirect');
    assert.equal(await page.getByRole('heading', { name: 'Only administrators change the login page' }).isVisible(), true);
    assert.match(await page.locator('#not-admin').textContent(), /signed in as alice, who is not an administrator/);
    assert.equal(await page.locator('#theme-form').isVisible(), false, 'the settings form is not shown');
    await page.goto('/');
    await page.getByText('Signed in as alice').waitFor();

    const refused = await page.evaluate(async () => {
      const session = await (await fetch('/auth/session')).json();
      const body = new URLSearchParams({
        api: 'VEXO.Core.Theme.Login', version: '1', method: 'set', login_title: 'Taken over',
      });
      const answer = await fetch('/api', {
        method: 'POST', body, headers: { 'X-CSRF-Token': session.data.csrf_token },
      });
      return answer.status;
    });
    assert.equal(refused, 403, 'the server refuses her set as well');

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByLabel('Password').waitFor();
    const afterSignOut = await page.evaluate(async () => (await fetch('/auth/session')).json());
    assert.deepEqual(afterSignOut, { success: true, data: { signed_in: false } });
  });

  test('nobody signed in is sent from /theme/ to the login page', async () => {
    const page = await NewPage(suite.browser, suite.server.base);
    await page.goto('/theme/');
    await page.waitForURL((url) => url.pathname === '/');
    await page.getByLabel('User name').waitFor();
    assert.equal(await page.locator('#theme-form').count(), 0);
  });
});
