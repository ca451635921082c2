// Every user, not only administrators: a wallpaper page of their own with
// their history and uploads, and their current wallpaper on the page they
// land on after signing in.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { NewPage, OpenThemePage, SignIn } from './support/browser.js';
import { SolidImage } from './support/images.js';
import { Suite } from './support/suite.js';

const suite = Suite();

// The colour at the centre of a loaded image.
function CentrePixel(image) {
  return image.evaluate(async (node) => {
    await node.decode();
    const canvas = new OffscreenCanvas(node.naturalWidth, node.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(node, 0, 0);
    return [...context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data.slice(0, 3)];
  });
}

function Dominant([r, g, b]) {
  if (g > 150 && r < 100 && b < 100) return 'green';
  if (b > 150 && r < 100 && g < 120) return 'blue';
  return `rgb(${r}, ${g}, ${b})`;
}

describe('a user who is not an administrator', () => {
  test('keeps a wallpaper history of her own and sees the current wallpaper where she lands', async () => {
  const page = await NewPage(suite.browser, suite.server.base);
  await SignIn(page, 'alice');
  const landing = page.locator('.lv-own-wallpaper');
  await landing.getByText('You have no wallpaper yet.').waitFor();
  await landing.getByRole('link', { name: 'Choose a wallpaper' }).click();
  await page.waitForURL('**/wallpaper/');
  await page.locator('body[data-ready="true"]').waitFor();
  assert.equal(await page.getByText('You have no wallpaper yet: upload an image below.').isVisible(), true);

  const message = page.locator('.upload .message');
  for (const [name, colour] of [['meadow.png', [40, 180, 60]], ['lake.png', [30, 60, 200]]]) {
    await page.locator('input[type="file"]').setInputFiles(SolidImage(suite.fixtures, name, 320, 200, colour));
    await message.filter({ hasText: `${name} is your new wallpaper.` }).waitFor();
  }
  const current = page.getByRole('img', { name: 'Your current wallpaper' });
  assert.equal(Dominant(await CentrePixel(current)), 'blue', 'the newest upload is the wallpaper');
  const history = page.locator('#history img');
  assert.equal(await history.count(), 2);
  const shown = [];
  for (const image of await history.all()) shown.push(Dominant(await CentrePixel(image)));
  assert.deepEqual(shown, ['blue', 'green'], 'newest first');
  assert.deepEqual(await page.locator('#history .thumb-caption').allTextContents(), ['Newest: your wallpaper', '#2']);

  await page.getByRole('link', { name: 'Back to the login page' }).click();
  const thumbnail = page.locator('.lv-own-wallpaper').getByRole('img', { name: 'Your current wallpaper' });
  await thumbnail.waitFor();
  assert.equal(Dominant(await CentrePixel(thumbnail)), 'blue', 'the landing page shows the current wallpaper');
  assert.equal(await page.locator('.lv-own-wallpaper').getByRole('link', { name: 'Change your wallpaper' }).isVisible(), true);
  await page.context().close();
  });

  test("an administrator's wallpaper is his own", async () => {
  const theme = await OpenThemePage(suite.browser, suite.server.base);
  await theme.getByRole('link', { name: 'Your wallpaper' }).click();
  await theme.waitForURL('**/wallpaper/');
  await theme.locator('body[data-ready="true"]').waitFor();
  assert.equal(await theme.getByText('You have no wallpaper yet: upload an image below.').isVisible(), true);
  assert.equal(await theme.getByRole('link', { name: 'Login page settings' }).isVisible(), true);
  await theme.context().close();
  });

  test('nobody signed in is sent from the wallpaper page to the login page', async () => {
  const page = await NewPage(suite.browser, suite.server.base);
  await page.goto('/wallpaper/');
  await page.waitForURL((url) => url.pathname === '/');
  await page.getByLabel('User name').waitFor();
  await page.context().close();
  });
});
