// Every page in every state that matters, at desktop and phone width, in the
// light and dark schemes and in forced colours: axe-core finds nothing, no
// page scrolls sideways, and a screenshot of each is kept.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { AxeViolations } from './support/axe.js';
import { kDesktop, NewPage, ScreenshotPath, SetLookThroughApi, SignIn } from './support/browser.js';
import { SolidImage, TextFile } from './support/images.js';
import { Suite } from './support/suite.js';

const suite = Suite();

async function ThemeAsAdmin(page) {
  await SignIn(page, 'admin');
  await page.waitForURL('**/theme/');
  await page.locator('body[data-ready="true"]').waitFor();
}

// `path` as the user alice sees it, once it has read what it shows.
async function AliceOn(page, path) {
  await SignIn(page, 'alice');
  await page.getByText('Signed in as alice').waitFor();
  await page.goto(path);
  await page.locator('body[data-ready="true"]').waitFor();
}

// Each state: how a fresh page gets there.
const kStates = [
  {
    name: 'login',
    open: async (page) => {
      await page.goto('/');
      await page.getByLabel('User name').waitFor();
    },
  },
  {
    name: 'login-refused',
    open: async (page) => {
      await page.goto('/');
      await page.getByRole('button', { name: 'Sign in' }).click();
      await page.getByRole('alert').filter({ hasText: 'Enter your user name' }).waitFor();
    },
  },
  {
    name: 'login-signed-in',
    open: async (page) => {
      await SignIn(page, 'alice');
      await page.locator('.lv-own-wallpaper img, .lv-own-wallpaper p').first().waitFor();
    },
  },
  { name: 'theme', open: ThemeAsAdmin },
  {
    name: 'theme-share-browser',
    open: async (page) => {
      await ThemeAsAdmin(page);
      const background = page.locator('#background-panel');
      await background.getByLabel('Use a custom background').check();
      await background.getByLabel('Colour only, no image').uncheck();
      await background.getByRole('radio', { name: 'Shared folder' }).check();
      const sea = background.locator('.share-images .thumb').filter({ hasText: 'sea.jpg' });
      await sea.click();
      await sea.locator('img').evaluate((image) => image.decode());
    },
  },
  {
    name: 'theme-warnings',
    open: async (page) => {
      await ThemeAsAdmin(page);
      const background = page.locator('#background-panel');
      await background.getByLabel('Use a custom background').check();
      await background.getByLabel('Colour only, no image').check();
      await background.getByRole('textbox', { name: 'Colour code' }).fill('#000');
      await page.locator('#logo-panel').getByLabel('Use a custom logo').check();
      await page.locator('#logo-panel').getByRole('radio', { name: 'History' }).check();
      await page.getByRole('button', { name: 'Apply' }).click();
      await page.locator('#logo-image-error:not(:empty)').waitFor();
      await page.locator('#legibility:not([hidden])').waitFor();
    },
  },
  {
    name: 'theme-confirm',
    open: async (page) => {
      await ThemeAsAdmin(page);
      await page.getByRole('button', { name: 'Reset logo' }).click();
      await page.getByRole('dialog', { name: 'Reset the logo?' }).waitFor();
    },
  },
  {
    name: 'theme-sign-in-again',
    open: async (page) => {
      await ThemeAsAdmin(page);
      await page.context().clearCookies();
      await page.getByRole('button', { name: 'Apply' }).click();
      await page.getByRole('dialog', { name: 'Sign in again' }).waitFor();
    },
  },
  {
    name: 'theme-earlier-looks',
    open: async (page) => {
      await SignIn(page, 'admin');
      await page.waitForURL('**/theme/');
      const logo = SolidImage(suite.fixtures, 'mark.png', 60, 40, [30, 90, 200]);
      const background = SolidImage(suite.fixtures, 'field.png', 640, 400, [90, 160, 80]);
      await SetLookThroughApi(page, { login_title: 'Harbour Office' }, { logo, background });
      await SetLookThroughApi(page, { login_title: 'Quay Office', login_style: 'dark' });
      await page.reload();
      await page.locator('body[data-ready="true"]').waitFor();
      // The previews load as they come into sight.
      await page.locator('#snapshots').scrollIntoViewIfNeeded();
      await page.waitForFunction(() => {
        const previews = [...document.querySelectorAll('.snapshot-preview img')];
        return previews.length > 0 && previews.every((image) => image.complete && image.naturalWidth > 0);
      });
    },
  },
  {
    name: 'theme-import-refused',
    open: async (page) => {
      await ThemeAsAdmin(page);
      await page.locator('#import-file').setInputFiles(TextFile(suite.fixtures, 'holiday.tar', 'not an archive'));
      await page.locator('#snapshots-status[data-tone="error"]').waitFor();
    },
  },
  { name: 'theme-not-admin', open: (page) => AliceOn(page, '/theme/') },
  { name: 'wallpaper', open: (page) => AliceOn(page, '/wallpaper/') },
];

const kViewports = [{ name: 'desktop', size: kDesktop }, { name: 'phone', size: { width: 390, height: 844 } }];
const kModes = [
  { name: 'light', media: { colorScheme: 'light', forcedColors: 'none' } },
  { name: 'dark', media: { colorScheme: 'dark', forcedColors: 'none' } },
  { name: 'forced', media: { colorScheme: 'light', forcedColors: 'active' } },
];

describe('every page', () => {
  test('passes axe-core, fits its width and is kept as a screenshot', async () => {
  // A wallpaper, so that the pages of a user show one.
  const alice = await NewPage(suite.browser, suite.server.base);
  await SignIn(alice, 'alice');
  await alice.getByText('Signed in as alice').waitFor();
  await alice.goto('/wallpaper/');
  await alice.locator('body[data-ready="true"]').waitFor();
  await alice.locator('input[type="file"]').setInputFiles(SolidImage(suite.fixtures, 'dune.png', 480, 300, [210, 170, 90]));
  await alice.getByText('dune.png is your new wallpaper.').waitFor();
  await alice.context().close();

  const found = [];
  for (const state of kStates) {
    for (const viewport of kViewports) {
      const page = await NewPage(suite.browser, suite.server.base, viewport.size);
      await state.open(page);
      await page.waitForFunction(() => [...document.images].every((image) => image.complete || image.loading === 'lazy'));
      for (const mode of kModes) {
        const where = `${state.name}, ${viewport.name}, ${mode.name}`;
        await page.emulateMedia(mode.media);
        // Colours move to the new scheme by transitions: judge them at rest.
        await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished)));
        for (const violation of await AxeViolations(page)) found.push(`${where}: ${violation}`);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        if (overflow > 0) found.push(`${where}: scrolls sideways by ${overflow}px`);
        await page.screenshot({
          path: ScreenshotPath(`${state.name}-${viewport.name}-${mode.name}.png`),
          fullPage: true, animations: 'disabled',
        });
      }
      if (page.scriptErrors.length) found.push(`${state.name}, ${viewport.name}: ${page.scriptErrors.join(' | ')}`);
      await page.context().close();
    }
  }
  assert.deepEqual(found, []);
  });
});
