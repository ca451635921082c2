// Uploads on the theme page over a slow line: the percent sent, a cancel that
// adds nothing, Apply waiting for the upload, and files refused with the
// reason, before sending where the page can tell.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { describe, test } from 'node:test';
import { NewPage, OpenThemePage, StoredSettings, TextSoon } from './support/browser.js';
import { NoiseImage, TextFile } from './support/images.js';
import { Suite } from './support/suite.js';

let theme;
let uploads = 0;
const suite = Suite({
  setUp: async () => {
    theme = await OpenThemePage(suite.browser, suite.server.base);
    theme.on('request', (request) => {
      if (request.method() === 'POST' && /multipart/.test(request.headers()['content-type'] ?? '')) uploads++;
    });
  },
});

const backgroundPanel = () => theme.locator('#background-panel');
const logoPanel = () => theme.locator('#logo-panel');

// Request bodies leave the browser at `bytesPerSecond` (0: at full speed).
async function ThrottleUploads(bytesPerSecond) {
  theme.cdp ??= await theme.context().newCDPSession(theme);
  await theme.cdp.send('Network.enable');
  await theme.cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: bytesPerSecond || -1,
  });
}

async function ChooseHistory(panel) {
  await panel.getByRole('radio', { name: 'History' }).check();
}

function HistoryNames(type) {
  return theme.evaluate(async (kind) => {
    const answer = await fetch(`/api?api=VEXO.Core.Theme.Image&version=1&method=list&type=${kind}`);
    return (await answer.json()).data.list.map((entry) => entry.filename);
  }, type);
}

// Waits until the progress bar stands between its ends; returns its value and text.
async function ProgressUnderWay(panel) {
  const bar = panel.locator('.upload-progress progress');
  await theme.waitForFunction((node) => node.value > 0 && node.value < 100, await bar.elementHandle(), { timeout: 15000 });
  // Both read at one moment: the upload goes on meanwhile.
  return panel.locator('.upload-progress').evaluate((node) => ({
    value: node.querySelector('progress').value,
    text: node.querySelector('.upload-percent').textContent,
  }));
}

describe('an upload over a slow line', () => {
  test('shows the percent sent and can be cancelled, adding nothing', async () => {
    await backgroundPanel().getByLabel('Use a custom background').check();
    await backgroundPanel().getByLabel('Colour only, no image').uncheck();
    await ChooseHistory(backgroundPanel());
    const file = NoiseImage(suite.fixtures, 'harbour-wide.png', 1000, 800);
    const names = await HistoryNames('login_background');
    await ThrottleUploads(400 * 1024);
    await backgroundPanel().locator('input[type="file"]').setInputFiles(file);
    const progress = await ProgressUnderWay(backgroundPanel());
    assert.match(progress.text, new RegExp(`^${progress.value} %$`));
    assert.equal(await backgroundPanel().getByRole('progressbar', { name: 'Uploading harbour-wide.png' }).isVisible(), true);
    await backgroundPanel().getByRole('button', { name: 'Cancel upload' }).click();
    const message = backgroundPanel().locator('.upload .message');
    assert.equal(await TextSoon(message, /cancelled/), 'The upload of harbour-wide.png was cancelled: nothing was added to the history.');
    await ThrottleUploads(0);
    assert.deepEqual(await HistoryNames('login_background'), names);
    assert.equal(await backgroundPanel().locator('.upload-progress').isVisible(), false);
  });

  test('is waited for by Apply, which then applies the uploaded image', async () => {
    const file = NoiseImage(suite.fixtures, 'pier-wide.png', 900, 600);
    const before = await StoredSettings(suite.server.base);
    await ThrottleUploads(500 * 1024);
    await backgroundPanel().locator('input[type="file"]').setInputFiles(file);
    await ProgressUnderWay(backgroundPanel());
    await theme.getByRole('button', { name: 'Apply' }).click();
    assert.equal(await theme.getByRole('status').textContent(), 'Waiting for the upload to finish, then applying…');
    const outcome = theme.locator('#status[data-tone="success"], #status[data-tone="error"]');
    await outcome.waitFor({ timeout: 30000 });
    await ThrottleUploads(0);
    assert.match(await outcome.textContent(), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.background_seq, before.background_seq + 1, 'the uploaded image was installed');

    const page = await NewPage(suite.browser, suite.server.base);
    await page.goto('/');
    await page.getByLabel('User name').waitFor();
    const size = await page.evaluate(async (seq) => {
      const image = new Image();
      image.src = `/api?api=VEXO.Core.Theme.Image&version=1&method=get&type=login_background&seq=${seq}`;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, stored.background_seq);
    assert.deepEqual(size, [900, 600], 'the login page shows the uploaded image');
    await page.context().close();
  });
});

describe('files that are refused', () => {
  test('are named with the reason, before sending where the page can tell', async () => {
    const big = NoiseImage(suite.fixtures, 'huge-logo.png', 1400, 1000);
    assert.ok(statSync(big).size > 2 * 1024 * 1024, 'the fixture is over 2 MiB');
    const rows = [
      { file: TextFile(suite.fixtures, 'notes.txt', 'not an image\n'), sent: false,
        says: 'notes.txt was not uploaded: it is not an accepted image type. Choose a JPEG, PNG, GIF, BMP or WebP file.' },
      { file: big, sent: false, says: /^huge-logo\.png was not uploaded: it is larger than 2 MiB \(\d\.\d MiB\), the largest allowed\.$/ },
      { file: TextFile(suite.fixtures, 'fake.png', 'a page of text named like a picture\n'), sent: true,
        says: 'fake.png was not uploaded: it did not decode as an image, so it is no JPEG, PNG, GIF, BMP or WebP file, whatever its name says.' },
    ];
    await logoPanel().getByLabel('Use a custom logo').check();
    await ChooseHistory(logoPanel());
    const names = await HistoryNames('login_logo');
    const message = logoPanel().locator('.upload .message');
    for (const row of rows) {
      const sentBefore = uploads;
      await logoPanel().locator('input[type="file"]').setInputFiles(row.file);
      const text = await TextSoon(message, /was not uploaded/);
      if (typeof row.says === 'string') assert.equal(text, row.says);
      else assert.match(text, row.says);
      assert.equal(uploads - sentBefore, row.sent ? 1 : 0, `${row.file}: sent to the server`);
      assert.equal(await message.getAttribute('data-tone'), 'error', row.file);
    }
    assert.deepEqual(await HistoryNames('login_logo'), names, 'nothing joined the history');
  });
});
