// The shared-folder browser of the theme page: an image found and chosen with
// the keyboard alone, shown in the preview before Apply and installed by it;
// only the shares the administrator may read; the focus kept on the way.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { ApplyAndRead, OpenThemePage, StoredSettings } from './support/browser.js';
import { SolidImage, TextFile } from './support/images.js';
import { Suite } from './support/suite.js';

let theme;
const suite = Suite({
  shares: [{ name: 'Team', allow: ['admin'] }, { name: 'Closed', allow: ['alice'] }],
  setUp: async () => {
    const trips = path.join(suite.server.ShareDir('Team'), 'trips');
    mkdirSync(trips);
    SolidImage(trips, 'coast.png', 640, 400, [20, 120, 200]);
    SolidImage(trips, 'dunes.jpg', 480, 300, [220, 180, 90]);
    TextFile(trips, 'notes.txt', 'not an image\n');
    SolidImage(suite.server.ShareDir('Closed'), 'hidden.png', 64, 64, [0, 0, 0]);
    symlinkSync(path.join(suite.server.ShareDir('Closed'), 'hidden.png'), path.join(trips, 'closed.png'));
    const many = path.join(suite.server.ShareDir('Team'), 'many');
    for (let i = 0; i <= 1000; i++) mkdirSync(path.join(many, `d${String(i).padStart(4, '0')}`), { recursive: true });
    const odd = path.join(suite.server.ShareDir('Team'), 'odd');
    mkdirSync(odd);
    TextFile(odd, 'broken.png', 'a text with the name of an image\n');
    SolidImage(odd, 'fine.png', 40, 30, [90, 160, 60]);
    theme = await OpenThemePage(suite.browser, suite.server.base);
  },
});

const panel = () => theme.locator('#background-panel');
const browser = () => panel().locator('.share-browser');
const Focused = () => theme.evaluate(() => {
  const node = document.activeElement;
  return node.matches('input[type="radio"]') ? `radio ${node.value}` : `${node.tagName.toLowerCase()} ${node.textContent}`;
});

// The address and the natural size of the preview's background picture.
function PreviewBackground() {
  return theme.locator('#preview .lv-backdrop').evaluate((node) => new Promise((resolve) => {
    const url = /url\("(.*)"\)/.exec(getComputedStyle(node).backgroundImage)?.[1] ?? '';
    const image = new Image();
    image.onload = () => resolve({ url, width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => resolve({ url, width: 0, height: 0 });
    image.src = url;
  }));
}

describe('the shared-folder browser', () => {
  test('finds and chooses an image by keyboard, previews it, and Apply installs it', async () => {
    await panel().getByLabel('Use a custom background').check();
    await panel().getByLabel('Colour only, no image').uncheck();
    await panel().getByRole('radio', { name: 'Shared folder' }).check();
    const shares = browser().getByRole('list', { name: 'Shared folders' });
    await shares.getByRole('button').first().waitFor();
    assert.deepEqual(await shares.getByRole('button').allTextContents(), ['Public', 'Team'],
      'the shares the administrator may read, and no other');

    await shares.getByRole('button', { name: 'Team' }).focus();
    await theme.keyboard.press('Enter');
    await browser().getByRole('list', { name: 'Folders in Team' }).waitFor();
    assert.equal(await Focused(), 'button many', 'the focus goes to the first entry of the folder');
    await theme.keyboard.press('Tab');
    await theme.keyboard.press('Tab');
    assert.equal(await Focused(), 'button trips');
    await theme.keyboard.press('Enter');
    const images = browser().getByRole('group', { name: 'Images in trips' });
    await images.waitFor();
    assert.equal(await Focused(), 'radio /Team/trips/coast.png');
    assert.deepEqual(await images.getByRole('radio').evaluateAll((inputs) => inputs.map((input) => input.value)),
      ['/Team/trips/coast.png', '/Team/trips/dunes.jpg'], 'no text file, no link out of the share');
    const alt = await images.locator('img').evaluateAll((list) => list.map((image) => [image.alt, image.loading]));
    assert.deepEqual(alt, [['coast.png', 'lazy'], ['dunes.jpg', 'lazy']]);
    await theme.waitForFunction(() => [...document.querySelectorAll('.share-images img')]
      .every((image) => image.complete && image.naturalWidth > 0));
    assert.deepEqual(await images.locator('img').evaluateAll((list) => list.map((image) => image.naturalWidth)),
      [320, 320], 'thumbnails, not the images');

    const field = panel().getByLabel('Path in a shared folder');
    await theme.keyboard.press('Space');
    assert.equal(await field.inputValue(), '/Team/trips/coast.png');
    let preview = await PreviewBackground();
    assert.match(preview.url, /\/host\/shares\/image\?path=%2FTeam%2Ftrips%2Fcoast\.png&seq=\d+-\d+$/);
    assert.deepEqual([preview.width, preview.height], [640, 400], 'the image itself, before Apply');
    assert.equal(await theme.locator('#preview-note').textContent(), '');

    await theme.keyboard.press('ArrowRight');
    assert.equal(await field.inputValue(), '/Team/trips/dunes.jpg');
    preview = await PreviewBackground();
    assert.deepEqual([preview.width, preview.height], [480, 300]);

    // Back up by the breadcrumb: the focus lands on the folder just left.
    await browser().getByRole('navigation').getByRole('button', { name: 'Team' }).focus();
    await theme.keyboard.press('Enter');
    await browser().getByRole('list', { name: 'Folders in Team' }).waitFor();
    assert.equal(await Focused(), 'button trips');
    await browser().getByRole('navigation').getByRole('button', { name: 'Shared folders' }).focus();
    await theme.keyboard.press('Enter');
    await shares.waitFor();
    assert.equal(await Focused(), 'button Team');

    // A typed path is kept as the fallback, and shows once applied.
    await field.fill('/Public/sea.jpg');
    assert.match(await theme.locator('#preview-note').textContent(), /shows once applied/);
    await field.fill('/Team/trips/dunes.jpg');
    await browser().getByRole('button', { name: 'Team' }).click();
    await browser().getByRole('button', { name: 'trips' }).click();
    await images.locator('.thumb').filter({ hasText: 'dunes.jpg' }).click();

    const before = await StoredSettings(suite.server.base);
    assert.match(await ApplyAndRead(theme), /^Applied/);
    const after = await StoredSettings(suite.server.base);
    assert.equal(after.background_seq, before.background_seq + 1);
    const installed = await theme.evaluate(async (seq) => {
      const answer = await fetch(`/api?api=VEXO.Core.Theme.Image&version=1&method=get&type=login_background&seq=${seq}`);
      const bitmap = await createImageBitmap(await answer.blob());
      return [bitmap.width, bitmap.height];
    }, after.background_seq);
    assert.deepEqual(installed, [480, 300], 'the chosen image is the one installed');
  });

  test('says when a folder holds more than it shows, which file shows no picture, and which folder is gone', async () => {
    await theme.reload();
    await theme.locator('body[data-ready="true"]').waitFor();
    await panel().getByLabel('Use a custom background').check();
    await panel().getByLabel('Colour only, no image').uncheck();
    await panel().getByRole('radio', { name: 'Shared folder' }).check();
    await browser().getByRole('button', { name: 'Team' }).click();
    await browser().getByRole('button', { name: 'many' }).click();
    const state = browser().locator('.share-state');
    await state.filter({ hasText: 'first thousand' }).waitFor();
    assert.equal(await browser().getByRole('list', { name: 'Folders in many' }).getByRole('button').count(), 1000);
    assert.equal(await browser().getByRole('button', { name: 'd1000' }).count(), 0, 'the last in order is left out');

    await browser().getByRole('navigation').getByRole('button', { name: 'Team' }).click();
    await browser().getByRole('button', { name: 'odd' }).click();
    const images = browser().getByRole('group', { name: 'Images in odd' });
    await images.locator('.share-no-preview').waitFor();
    assert.equal(await images.locator('.share-no-preview').textContent(), 'broken.png: no preview');
    assert.deepEqual(await images.locator('img').evaluateAll((list) => list.map((image) => image.alt)), ['fine.png']);

    // A folder gone since it was listed: back to the shares, saying so.
    await browser().getByRole('navigation').getByRole('button', { name: 'Team' }).click();
    await browser().getByRole('button', { name: 'odd' }).waitFor();
    rmSync(path.join(suite.server.ShareDir('Team'), 'odd'), { recursive: true });
    await browser().getByRole('button', { name: 'odd' }).click();
    await state.filter({ hasText: 'The shared folders are shown instead.' }).waitFor();
    assert.equal(await state.textContent(), 'This folder is not there, or you may not read it. The shared folders are shown instead.');
    assert.deepEqual(await browser().getByRole('list', { name: 'Shared folders' }).getByRole('button').allTextContents(),
      ['Public', 'Team']);
  });
});
