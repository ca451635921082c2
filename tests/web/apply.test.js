// Applying on the theme page as an administrator relies on it: what a failed
// apply saved and why the rest was not, every edit kept, a session that ends
// on the way, values checked before they are sent, and resets.

import assert from 'node:assert/strict';
import { symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { ApplyAndRead, OpenThemePage, StoredSettings } from './support/browser.js';
import { kPasswords } from './support/server.js';
import { Suite } from './support/suite.js';

let theme;
let sets = 0;
const suite = Suite({
  shares: [{ name: 'Secret', allow: ['alice'] }],
  setUp: async () => {
    writeFileSync(path.join(suite.server.ShareDir('Public'), 'fake.jpg'), 'a page of text, not a picture\n');
    writeFileSync(path.join(suite.server.ShareDir('Secret'), 'photo.jpg'), 'only alice may read this share\n');
    symlinkSync(path.join(suite.server.ShareDir('Secret'), 'photo.jpg'), path.join(suite.server.ShareDir('Public'), 'secret.jpg'));
    theme = await OpenThemePage(suite.browser, suite.server.base);
    theme.on('request', (request) => {
      if (request.method() === 'POST' && /method=set/.test(request.postData() ?? '')) sets++;
    });
  },
});

const logoPanel = () => theme.locator('#logo-panel');
const backgroundPanel = () => theme.locator('#background-panel');
const sharePath = (panel) => panel.getByLabel('Path in a shared folder');

async function UseDefaultBackground(name) {
  await backgroundPanel().getByLabel('Use a custom background').check();
  await backgroundPanel().getByLabel('Colour only, no image').uncheck();
  await backgroundPanel().getByRole('radio', { name: 'Defaults' }).check();
  await backgroundPanel().locator('[data-source="default"] .thumb').filter({ hasText: name }).click();
}

async function UseShareImage(panel, file) {
  await panel.getByRole('radio', { name: 'Shared folder' }).check();
  await sharePath(panel).fill(file);
}

function FocusedId() {
  return theme.evaluate(() => document.activeElement.id);
}

describe('a failed apply', () => {
  test('says what was saved, what was not and why, and keeps every edit', async () => {
    await UseDefaultBackground('sea');
    assert.match(await ApplyAndRead(theme), /^Applied/);
    const rows = [
      {
        what: 'the background image after the title and the style',
        edit: async () => {
          await theme.getByLabel('Title').fill('North Gate');
          await theme.getByRole('radio', { name: 'Dark', exact: true }).check();
          await UseShareImage(backgroundPanel(), '/Public/nope.jpg');
        },
        says: 'Title and style saved. Background not changed: Public has no image nope.jpg.',
        stored: { login_title: 'North Gate', login_style: 'dark' },
        field: 'background-share-path',
        cause: 'Public has no image nope.jpg.',
        kept: { panel: backgroundPanel, path: '/Public/nope.jpg' },
      },
      {
        what: 'the logo image, before the background it stops',
        edit: async () => {
          await logoPanel().getByLabel('Use a custom logo').check();
          await logoPanel().getByRole('radio', { name: 'Right' }).check();
          await UseShareImage(logoPanel(), '/Nowhere/mark.png');
          await backgroundPanel().getByRole('radio', { name: /^Tile/ }).check();
        },
        says: 'Logo saved. Logo image not changed: Nowhere is not a shared folder that you may read. ' +
          'Background not saved either: the server stops at the first part that fails.',
        stored: { enable_logo_customize: true, logo_position: 'right', background_position: 'center' },
        field: 'logo-share-path',
        cause: 'Nowhere is not a shared folder that you may read.',
        kept: { panel: logoPanel, path: '/Nowhere/mark.png' },
      },
    ];
    for (const row of rows) {
      const stored = await StoredSettings(suite.server.base);
      await row.edit();
      assert.equal(await ApplyAndRead(theme), row.says, row.what);
      const now = await StoredSettings(suite.server.base);
      for (const [key, value] of Object.entries(row.stored)) assert.equal(now[key], value, `${row.what}: ${key}`);
      assert.equal(now.background_seq, stored.background_seq, `${row.what}: the background stays installed`);
      assert.equal(await FocusedId(), row.field, `${row.what}: the focus is at the cause`);
      const field = sharePath(row.kept.panel());
      assert.equal(await field.getAttribute('aria-invalid'), 'true', row.what);
      assert.equal(await row.kept.panel().locator('.field-error:not(:empty)').textContent(), row.cause, row.what);
      assert.equal(await field.inputValue(), row.kept.path, `${row.what}: the typed path is kept`);
      assert.equal(await row.kept.panel().getByRole('radio', { name: 'Shared folder' }).isChecked(), true, row.what);
    }
    assert.equal(await theme.getByLabel('Title').inputValue(), 'North Gate', 'earlier edits are kept too');
    assert.equal(await backgroundPanel().getByRole('radio', { name: /^Tile/ }).isChecked(), true, 'the unsaved position is kept');

    // The path fixed, the same edits go through.
    await sharePath(logoPanel()).fill('/Public/sunset.png');
    await sharePath(backgroundPanel()).fill('/Public/city.jpg');
    assert.match(await ApplyAndRead(theme), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.background_position, 'tile');
    assert.equal(stored.logo_seq, 1);
  });

  test('that lost its answer on the way is told from the settings read back', async () => {
    const rows = [
      { status: 504, reaches: true, says: 'Title saved, but the server answered with an error: The server took too long to answer.' },
      { status: 503, reaches: false, says: 'Not applied. The server is busy. Try again in a moment.' },
    ];
    for (const row of rows) {
      await theme.route('**/api', async (route) => {
        if (!/method=set/.test(route.request().postData() ?? '')) return route.continue();
        if (row.reaches) await route.fetch();
        return route.fulfill({ status: row.status, contentType: 'application/json', body: '{"success":false}' });
      });
      const title = `Answer ${row.status}`;
      await theme.getByLabel('Title').fill(title);
      assert.equal(await ApplyAndRead(theme), row.says, String(row.status));
      assert.equal((await StoredSettings(suite.server.base)).login_title === title, row.reaches, String(row.status));
      assert.equal(await theme.getByLabel('Title').inputValue(), title, `${row.status}: the edit is kept`);
      await theme.unrouteAll();
    }
  });

  test('names the file for each kind of refused shared-folder path', async () => {
    await backgroundPanel().getByRole('radio', { name: 'Shared folder' }).check();
    const rows = [
      { path: '/Public/missing.jpg', says: 'Public has no image missing.jpg.' },
      // A link out of the share is told as a missing file is, naming no more than the path typed.
      { path: '/Public/secret.jpg', says: 'Public has no image secret.jpg.' },
      { path: '/Public/fake.jpg', says: 'Public has a file fake.jpg, but it is not an image that can be used: it does not decode as a whole JPEG, PNG, GIF, BMP or WebP image within the size limit.' },
      { path: '/Secret/photo.jpg', says: 'Secret is not a shared folder that you may read.' },
      { path: '/Public/deeper/sea.jpg', says: 'Public has no folder deeper.' },
    ];
    for (const row of rows) {
      await sharePath(backgroundPanel()).fill(row.path);
      const status = await ApplyAndRead(theme);
      assert.ok(status.endsWith(`Background not changed: ${row.says}`), `${row.path}: ${status}`);
      assert.equal(await backgroundPanel().locator('#background-share-error').textContent(), row.says, row.path);
    }
  });
});

describe('values checked before they are sent', () => {
  test('a fault is named beside its field, with the focus, and nothing is sent', async () => {
    const code = backgroundPanel().getByRole('textbox', { name: 'Colour code' });
    await backgroundPanel().getByRole('radio', { name: 'Shared folder' }).check();
    const rows = [
      { fill: () => code.fill('#12345'), field: 'background-color-code', says: /^Write the colour code as # and 3 or 6 hexadecimal digits/ },
      { fill: () => code.fill('navy'), field: 'background-color-code', says: /^Write the colour code as #/ },
      { fill: () => code.fill('#abcdeg'), field: 'background-color-code', says: /^Write the colour code as #/ },
      { fill: () => theme.getByLabel('Title').fill('€'.repeat(100)), field: 'login-title', says: /^The title is 300 bytes long, and only 255 are kept/ },
      { fill: () => sharePath(backgroundPanel()).fill('/Public/../etc/sea.jpg'), field: 'background-share-path', says: /^The path \/Public\/\.\.\/etc\/sea\.jpg contains "\.\."/ },
      { fill: () => sharePath(backgroundPanel()).fill('Public/sea.jpg'), field: 'background-share-path', says: /^Start the path with \/ and the shared folder's name/ },
      { fill: () => sharePath(backgroundPanel()).fill('/Public/'), field: 'background-share-path', says: /^The path \/Public\/ names no file/ },
      { fill: () => sharePath(backgroundPanel()).fill('/Public/notes.txt'), field: 'background-share-path', says: /^notes\.txt is not an accepted image type/ },
    ];
    const before = sets;
    for (const row of rows) {
      await theme.getByRole('button', { name: 'Discard changes' }).click();
      await backgroundPanel().getByLabel('Use a custom background').check();
      await backgroundPanel().getByLabel('Colour only, no image').uncheck();
      await UseShareImage(backgroundPanel(), '/Public/sea.jpg');
      await row.fill();
      assert.match(await ApplyAndRead(theme), /^Nothing was sent: correct the setting marked in the form\./, String(row.says));
      assert.equal(await FocusedId(), row.field, String(row.says));
      const error = await theme.locator(`#${row.field}`).evaluate((input) => input.getAttribute('aria-describedby')
        .split(' ').map((id) => document.getElementById(id).textContent).join(' '));
      assert.match(error, new RegExp(row.says.source.slice(1)), String(row.says));
      assert.equal(await theme.locator(`#${row.field}`).getAttribute('aria-invalid'), 'true', String(row.says));
    }
    assert.equal(sets, before, 'no set was sent');
    await theme.getByRole('button', { name: 'Discard changes' }).click();
  });
});

describe('a session that ends while editing', () => {
  test('is renewed on the page, and the edits are applied then', async () => {
    await theme.getByLabel('Title').fill('After the break');
    await theme.context().clearCookies();
    await theme.getByRole('button', { name: 'Apply' }).click();
    const dialog = theme.getByRole('dialog', { name: 'Sign in again' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Your session has ended\. Sign in again to apply your changes/);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    assert.match(await theme.getByRole('status').textContent(), /^Not applied: you are signed out\. Your changes are kept/);
    assert.equal(await theme.getByLabel('Title').inputValue(), 'After the break');

    await theme.getByRole('button', { name: 'Apply' }).click();
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('User name').inputValue(), 'admin', 'the name is filled in');
    await dialog.getByLabel('Password').fill('wrong-password');
    await dialog.getByRole('button', { name: 'Sign in' }).click();
    await dialog.getByRole('alert').filter({ hasText: /wrong/ }).waitFor();
    await dialog.getByLabel('Password').fill(kPasswords.admin);
    const outcome = theme.locator('#status[data-tone="success"], #status[data-tone="error"]');
    await dialog.getByRole('button', { name: 'Sign in' }).click();
    await outcome.waitFor();
    assert.match(await outcome.textContent(), /^Applied/);
    assert.equal(await dialog.count(), 0, 'the dialog is gone');
    assert.equal((await StoredSettings(suite.server.base)).login_title, 'After the break');

    // The new session's token serves what comes next.
    await theme.getByLabel('Title').fill('Back at work');
    assert.match(await ApplyAndRead(theme), /^Applied/);
  });
});

describe('reset', () => {
  const kDefaults = {
    login_title: '', weather_info: 'display', login_style: 'light', enable_logo_customize: false,
    enable_background_customize: false, only_background_color: false, background_color: '#FFFFFF',
  };

  async function ConfirmReset(button, answer) {
    await theme.getByRole('button', { name: button }).click();
    const dialog = theme.getByRole('dialog');
    await dialog.waitFor();
    const question = await dialog.getByRole('heading').textContent();
    await dialog.getByRole('button', { name: answer }).click();
    return question;
  }

  test('of one section asks first, sends one set and leaves the rest as it was', async () => {
    await theme.getByRole('radio', { name: 'Dark', exact: true }).check();
    assert.match(await ApplyAndRead(theme), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    await theme.getByLabel('Title').fill('Not applied yet');

    const count = sets;
    assert.equal(await ConfirmReset('Reset style', 'Cancel'), 'Reset the style?');
    assert.equal(sets, count, 'nothing is sent without a yes');
    assert.equal((await StoredSettings(suite.server.base)).login_style, 'dark');

    await ConfirmReset('Reset style', 'Reset');
    await theme.locator('#status[data-tone="success"]').filter({ hasText: 'Style reset to the default.' }).waitFor();
    assert.equal(sets, count + 1, 'one set');
    const reset = await StoredSettings(suite.server.base);
    assert.deepEqual(reset, { ...stored, login_style: 'light' }, 'only the style changed');
    assert.equal(await theme.getByRole('radio', { name: 'Light', exact: true }).isChecked(), true);
    assert.equal(await theme.getByLabel('Title').inputValue(), 'Not applied yet', 'other edits stay in the form');

    await ConfirmReset('Reset background', 'Reset');
    await theme.locator('#status').filter({ hasText: 'Background reset to the default.' }).waitFor();
    const background = await StoredSettings(suite.server.base);
    assert.equal(background.enable_background_customize, false);
    assert.equal(background.only_background_color, false);
    assert.equal(background.background_color, '#FFFFFF');
    assert.equal(background.login_title, stored.login_title, 'the title is untouched');
    assert.equal(background.enable_logo_customize, stored.enable_logo_customize, 'the logo is untouched');
  });

  test('of everything brings back the appliance defaults', async () => {
    assert.equal(await ConfirmReset('Reset everything', 'Reset'), 'Reset everything?');
    await theme.locator('#status').filter({ hasText: "Everything reset to the appliance's defaults." }).waitFor();
    const stored = await StoredSettings(suite.server.base);
    for (const [key, value] of Object.entries(kDefaults)) assert.equal(stored[key], value, key);
    assert.equal(await theme.getByLabel('Title').inputValue(), '', 'the form shows the defaults');
    assert.equal(await logoPanel().getByLabel('Use a custom logo').isChecked(), false);
  });
});
