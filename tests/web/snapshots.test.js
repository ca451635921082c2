// The earlier looks on the theme page, in a real browser against a real
// server: Undo puts the look before the last change back and the fields show
// it, a look exported as a download comes back by import, and an archive that
// the server refuses is reported with nothing changed.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import {
  ApplyAndRead, OpenThemePage, SetLookThroughApi, StoredSettings,
} from './support/browser.js';
import { SolidImage, TextFile } from './support/images.js';
import { Suite } from './support/suite.js';

let theme;
const suite = Suite({
  setUp: async () => {
    theme = await OpenThemePage(suite.browser, suite.server.base);
  },
});

const panel = () => theme.locator('#snapshots');
const items = () => panel().locator('.snapshot');

// The panel's outcome once it is one, success or error.
async function Outcome() {
  const message = panel().locator('#snapshots-status[data-tone="success"], #snapshots-status[data-tone="error"]');
  await message.waitFor({ timeout: 30000 });
  return { tone: await message.getAttribute('data-tone'), text: await message.textContent() };
}

async function Reopen() {
  await theme.reload();
  await theme.locator('body[data-ready="true"]').waitFor();
}

describe('earlier looks', () => {
  test('Undo puts the look before the last change back, and the fields show it', async () => {
    const logo = SolidImage(suite.fixtures, 'red-logo.png', 60, 40, [200, 30, 30]);
    await SetLookThroughApi(theme, { login_title: 'Harbour Office', login_style: 'dark' }, { logo });
    await Reopen();
    const before = await StoredSettings(suite.server.base);
    await theme.getByLabel('Title').fill('Quay Office');
    assert.match(await ApplyAndRead(theme), /Applied/);
    assert.equal(await items().first().locator('.snapshot-title').textContent(), '“Quay Office”');

    // The look before the change, as a preview of its own logo.
    const previous = items().nth(1);
    assert.equal(await previous.locator('.snapshot-title').textContent(), '“Harbour Office”');
    const shown = previous.locator('img.snapshot-logo');
    await shown.scrollIntoViewIfNeeded();
    await theme.waitForFunction((image) => image.complete && image.naturalWidth > 0, await shown.elementHandle());
    assert.equal(await shown.evaluate((image) => image.naturalWidth), 60);

    await panel().getByRole('button', { name: 'Undo last change' }).click();
    const outcome = await Outcome();
    assert.equal(outcome.tone, 'success', outcome.text);
    assert.match(outcome.text, /Undone/);
    assert.equal(await theme.getByLabel('Title').inputValue(), 'Harbour Office');
    const after = await StoredSettings(suite.server.base);
    assert.equal(after.login_title, 'Harbour Office');
    assert.equal(after.logo_seq > before.logo_seq, true, 'the logo is installed anew');
    assert.match(await items().first().textContent(), /restored by admin/);
  });

  test('a look exported as a download comes back by import', async () => {
    await SetLookThroughApi(theme, { login_title: 'Exported look' });
    await Reopen();
    const [download] = await Promise.all([
      theme.waitForEvent('download'),
      panel().getByRole('link', { name: 'Export this look' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'look.tar');
    const archive = await download.path();

    await theme.getByLabel('Title').fill('Changed since');
    assert.match(await ApplyAndRead(theme), /Applied/);
    await panel().locator('#import-file').setInputFiles({
      name: 'look.tar', mimeType: 'application/x-tar', buffer: readFileSync(archive),
    });
    const outcome = await Outcome();
    assert.equal(outcome.tone, 'success', outcome.text);
    assert.equal(await theme.getByLabel('Title').inputValue(), 'Exported look');
    assert.equal((await StoredSettings(suite.server.base)).login_title, 'Exported look');
    assert.match(await items().first().textContent(), /imported by admin/);
  });

  test('an archive the server refuses is reported, and nothing changes', async () => {
    const before = await StoredSettings(suite.server.base);
    const count = await items().count();
    await panel().locator('#import-file').setInputFiles(TextFile(suite.fixtures, 'holiday.tar', 'not an archive'));
    const outcome = await Outcome();
    assert.equal(outcome.tone, 'error', outcome.text);
    assert.match(outcome.text, /holiday\.tar was not imported, and nothing was changed/);
    assert.match(outcome.text, /no whole tar archive/);
    assert.deepEqual(await StoredSettings(suite.server.base), before);
    assert.equal(await items().count(), count);
    assert.equal(await theme.locator('#import-progress').isHidden(), true);
  });
});
