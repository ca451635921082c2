// Loading the pages: no failed request on a fresh appliance, a placeholder and
// no wrong look while the settings are slow to come, and the high-resolution
// background where the screen needs it.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  NewPage, OpenThemePage, SetThroughApi, SignIn, StoredSettings,
} from './support/browser.js';
import { Suite } from './support/suite.js';

let admin;
const suite = Suite({
  setUp: async () => {
    admin = await OpenThemePage(suite.browser, suite.server.base);
  },
});

function Clean(page) {
  return { failed: page.failedAnswers, console: page.consoleErrors, script: page.scriptErrors };
}

const kClean = { failed: [], console: [], script: [] };

describe('a fresh appliance', () => {
  test('answers every request of every page without an error', async () => {
    const visitor = await NewPage(suite.browser, suite.server.base);
    for (const path of ['/', '/theme/', '/wallpaper/']) {
      await visitor.goto(path);
      await visitor.waitForURL((url) => url.pathname === '/');
      await visitor.getByLabel('User name').waitFor();
      await visitor.waitForLoadState('networkidle');
    }
    assert.deepEqual(Clean(visitor), kClean, 'a visitor');

    await admin.locator('#logo-panel').getByLabel('Use a custom logo').check();
    await admin.locator('#background-panel').getByLabel('Use a custom background').check();
    await admin.locator('#background-panel').getByLabel('Colour only, no image').uncheck();
    await admin.waitForLoadState('networkidle');
    assert.deepEqual(Clean(admin), kClean, 'the administrator, with the images switched on');

    const alice = await NewPage(suite.browser, suite.server.base);
    await SignIn(alice, 'alice');
    await alice.getByText('You have no wallpaper yet.').waitFor();
    await alice.goto('/wallpaper/');
    await alice.locator('body[data-ready="true"]').waitFor();
    await alice.waitForLoadState('networkidle');
    assert.deepEqual(Clean(alice), kClean, 'a user');
    await alice.context().close();
    await visitor.context().close();
  });
});

describe('slow settings', () => {
  // Every answer of the login get arrives late; the page records each look it draws.
  async function SlowPage() {
    const page = await NewPage(suite.browser, suite.server.base);
    await page.route(/method=get(&|$)/, async (route) => {
      if (!route.request().url().includes('VEXO.Core.Theme.Login')) return route.continue();
      await new Promise((resolve) => setTimeout(resolve, 1500));
      return route.continue();
    });
    await page.addInitScript(() => {
      window.drawn = [];
      new MutationObserver(() => {
        const view = document.getElementById('login-page');
        const style = view?.dataset.style;
        const title = view?.querySelector('.lv-title')?.textContent;
        if (style && window.drawn.at(-1) !== `${style} ${title}`) window.drawn.push(`${style} ${title}`);
        const main = document.getElementById('main');
        if (main && !main.hidden && !window.revealed) {
          window.revealed = {
            title: document.getElementById('login-title').value,
            dark: document.querySelector('input[name="login_style"][value="dark"]').checked,
          };
        }
      }).observe(document, { subtree: true, childList: true, attributes: true });
    });
    return page;
  }

  test('show a placeholder, then only the stored look', async () => {
    assert.equal((await SetThroughApi(admin, { login_title: 'Quay Office', login_style: 'dark' })).success, true);
    const page = await SlowPage();
    await page.goto('/');
    const placeholder = page.getByRole('status');
    await page.waitForTimeout(500);
    assert.equal(await placeholder.textContent(), 'Loading the sign-in page…');
    assert.equal(await placeholder.isVisible(), true, 'not a blank page');
    await page.getByLabel('User name').waitFor();
    assert.deepEqual(await page.evaluate(() => window.drawn), ['dark Quay Office'], 'the first look drawn is the stored one');

    await page.getByLabel('User name').fill('admin');
    await page.getByLabel('Password').fill('admin-secret-1');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL('**/theme/');
    await page.waitForTimeout(500);
    assert.equal(await page.getByText('Loading the settings…').isVisible(), true);
    assert.equal(await page.locator('#theme-form').isVisible(), false, 'no form before the settings');
    await page.locator('body[data-ready="true"]').waitFor();
    assert.deepEqual(await page.evaluate(() => window.revealed), { title: 'Quay Office', dark: true },
      'the form shows the stored settings from the moment it appears');
    await page.context().close();
  });
});

describe('the high-resolution background', () => {
  async function Shown(options, viewport) {
    const page = await NewPage(suite.browser, suite.server.base, viewport, options);
    await page.goto('/');
    await page.getByLabel('User name').waitFor();
    await page.waitForLoadState('networkidle');
    const shown = await page.locator('.lv-backdrop').evaluate(async (node) => {
      const style = getComputedStyle(node);
      const url = /url\("(.*)"\)/.exec(style.backgroundImage)?.[1] ?? '';
      const image = new Image();
      image.src = url;
      await image.decode();
      return { url: new URL(url).pathname + new URL(url).search, size: style.backgroundSize,
        natural: [image.naturalWidth, image.naturalHeight] };
    });
    shown.clean = Clean(page);
    await page.context().close();
    return shown;
  }

  test('is used where the screen needs it, and only for a default that has one', async () => {
    const set = await SetThroughApi(admin, {
      enable_background_customize: 'true', background_type: 'default', background_path: 'sea.jpg',
      background_position: 'fill',
    });
    assert.equal(set.success, true);
    const seq = (await StoredSettings(suite.server.base)).background_seq;
    const rows = [
      { what: 'a pixel ratio of 2', options: { deviceScaleFactor: 2 }, hd: true },
      { what: 'a screen wider than the image', options: {}, viewport: { width: 2400, height: 1200 }, hd: true },
      { what: 'a plain screen', options: {}, hd: false },
    ];
    for (const row of rows) {
      const shown = await Shown(row.options, row.viewport);
      if (row.hd) {
        assert.equal(shown.url, '/login_background_hd.jpg', row.what);
        assert.deepEqual(shown.natural, [3840, 2160], row.what);
      } else {
        assert.match(shown.url, new RegExp(`type=login_background&seq=${seq}$`), row.what);
        assert.deepEqual(shown.natural, [1920, 1080], row.what);
      }
      assert.equal(shown.size, 'cover', row.what);
      assert.deepEqual(shown.clean, kClean, row.what);
    }

    assert.equal((await SetThroughApi(admin, { enable_background_customize: 'true', background_position: 'center' })).success, true);
    const centred = await Shown({ deviceScaleFactor: 2 });
    assert.equal(centred.url, '/login_background_hd.jpg');
    assert.equal(centred.size, '1920px 1080px', 'drawn at the size of the normal image');

    const fromShare = await SetThroughApi(admin, {
      enable_background_customize: 'true', background_type: 'fromNQ', background_path: '/Public/sunset.png',
    });
    assert.equal(fromShare.success, true);
    const plain = await Shown({ deviceScaleFactor: 2 });
    assert.match(plain.url, /type=login_background&seq=\d+$/, 'an image without a high-resolution version');
    assert.deepEqual(plain.natural, [1280, 720]);
    assert.deepEqual(plain.clean, kClean, 'and nothing asked for that is not there');
  });
});
