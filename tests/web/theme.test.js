// The theme settings page in a real browser against a real server: each
// change is made as an administrator would make it, applied, and then looked
// at on the login page as a visitor sees it.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { describe, test } from 'node:test';
import {
  ApplyAndRead, kDesktop, NewPage, OpenThemePage, ScreenshotPath, SetThroughApi, StoredSettings,
  TextSoon,
} from './support/browser.js';
import { NoiseImage, SolidImage, TextFile } from './support/images.js';
import { Suite } from './support/suite.js';

let theme;
const suite = Suite({
  setUp: async () => {
    theme = await OpenThemePage(suite.browser, suite.server.base);
  },
});

const logoPanel = () => theme.locator('#logo-panel');
const backgroundPanel = () => theme.locator('#background-panel');

function Apply() {
  return ApplyAndRead(theme);
}

async function OpenLoginPage() {
  const page = await NewPage(suite.browser, suite.server.base);
  await page.goto('/');
  await page.getByLabel('User name').waitFor();
  return page;
}

function Backdrop(page, selector = '#login-page .lv-backdrop') {
  return page.locator(selector).evaluate((node) => {
    const style = getComputedStyle(node);
    return {
      image: style.backgroundImage, color: style.backgroundColor,
      size: style.backgroundSize, repeat: style.backgroundRepeat,
    };
  });
}

// Loads the image behind a CSS url(...) and reports its natural size.
function CssImageSize(page, cssImage) {
  return page.evaluate((css) => new Promise((resolve) => {
    const url = /url\("(.*)"\)/.exec(css)?.[1];
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => resolve({ width: 0, height: 0 });
    image.src = url ?? '';
  }), cssImage);
}

// The colour at the centre of a loaded image, as a person would see it.
function CentrePixel(image) {
  return image.evaluate(async (node) => {
    await node.decode();
    const canvas = document.createElement('canvas');
    canvas.width = node.naturalWidth;
    canvas.height = node.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(node, 0, 0);
    const { data } = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1);
    return [data[0], data[1], data[2]];
  });
}

function Luminance(rgb) {
  const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

describe('title, style and weather', () => {
  test('show in the preview at once and on the login page once applied', async () => {
    await theme.getByLabel('Title').fill('Harbour Office');
    await theme.getByRole('radio', { name: 'Dark' }).check();
    await theme.getByRole('radio', { name: 'Hide' }).check();
    const preview = theme.locator('#preview');
    assert.equal(await preview.locator('.lv-title').textContent(), 'Harbour Office');
    assert.equal(await preview.getAttribute('data-style'), 'dark');
    assert.equal(await preview.locator('.lv-weather').isVisible(), false);
    assert.equal((await StoredSettings(suite.server.base)).login_title, '', 'nothing is stored before Apply');

    assert.match(await Apply(), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.login_title, 'Harbour Office');
    assert.equal(stored.login_style, 'dark');
    assert.equal(stored.weather_info, 'none');

    const page = await OpenLoginPage();
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Harbour Office');
    assert.equal(await page.locator('#login-page').getAttribute('data-style'), 'dark');
    const card = await page.locator('.lv-card').evaluate((node) => getComputedStyle(node).backgroundColor);
    assert.ok(Luminance(card) < 0.3, `the card is dark: ${card}`);
    assert.equal(await page.locator('.lv-weather').isVisible(), false, 'the weather is hidden');
  });
});

describe('stored words in any letter case', () => {
  test('are drawn by the login page as their lower-case meaning', async () => {
    const rows = [
      { set: { login_style: 'DARK', weather_info: 'DISPLAY' }, style: 'dark', weather: true },
      { set: { login_style: 'Light', weather_info: 'hide' }, style: 'light', weather: false },
      { set: { login_style: 'Dark', weather_info: 'none' }, style: 'dark', weather: false },
    ];
    for (const row of rows) {
      const answer = await SetThroughApi(theme, row.set);
      assert.equal(answer.success, true, JSON.stringify(answer));
      const page = await OpenLoginPage();
      assert.equal(await page.locator('#login-page').getAttribute('data-style'), row.style, JSON.stringify(row));
      assert.equal(await page.locator('.lv-weather').isVisible(), row.weather, JSON.stringify(row));
      await page.context().close();
    }
    await theme.reload();
    await theme.locator('body[data-ready="true"]').waitFor();
    assert.ok(await theme.getByRole('radio', { name: 'Dark' }).isChecked(), 'the form shows "Dark" as dark');
    assert.ok(await theme.getByRole('radio', { name: 'Hide' }).isChecked(), 'the form shows "none" as hidden');
  });
});

describe('the logo', () => {
  test('cannot be switched on before an image is chosen: the error stands beside the image, with the focus', async () => {
    await logoPanel().getByLabel('Use a custom logo').check();
    const rows = [
      { source: 'Keep current', says: /No logo image is installed yet/, focus: 'logo-source' },
      { source: 'History', says: /Choose a logo from the history/, focus: 'logo-upload-file' },
      { source: 'Shared folder', says: /Enter the path of the logo in a shared folder/, focus: 'logo-share-path' },
    ];
    for (const row of rows) {
      await logoPanel().getByRole('radio', { name: row.source }).check();
      await theme.getByRole('button', { name: 'Apply' }).click();
      const error = logoPanel().locator('.field-error:not(:empty)');
      assert.match(await TextSoon(error, row.says), row.says, row.source);
      const focused = await theme.evaluate(() => document.activeElement.id || document.activeElement.name);
      assert.equal(focused, row.focus, row.source);
      assert.match(await theme.getByRole('status').textContent(), /Nothing was sent/, row.source);
    }
    assert.equal((await StoredSettings(suite.server.base)).enable_logo_customize, false, 'nothing was sent');
  });

  test('uploads join the history newest first; the one chosen shows on the login page at the left', async () => {
    const red = SolidImage(suite.fixtures, 'harbour-logo.png', 240, 80, [200, 40, 60]);
    const blue = SolidImage(suite.fixtures, 'pier-logo.png', 160, 80, [30, 70, 200]);
    await logoPanel().getByLabel('Use a custom logo').check();
    await logoPanel().getByRole('radio', { name: 'History' }).check();
    const message = logoPanel().locator('.upload .message');
    for (const [file, name] of [[red, 'harbour-logo.png'], [blue, 'pier-logo.png']]) {
      await logoPanel().locator('input[type="file"]').setInputFiles(file);
      assert.match(await TextSoon(message, new RegExp(`${name} was added`)), /was added to the history/, name);
    }
    const thumbs = logoPanel().locator('[data-source="history"] .thumb img');
    assert.equal(await thumbs.count(), 2);
    const colours = [];
    for (const thumb of await thumbs.all()) colours.push(await CentrePixel(thumb));
    assert.ok(colours[0][2] > 150 && colours[0][0] < 80, `newest (blue) first: ${colours}`);
    assert.ok(colours[1][0] > 150 && colours[1][2] < 100, `older (red) second: ${colours}`);

    await logoPanel().locator('[data-source="history"] .thumb').nth(1).click();
    await logoPanel().getByRole('radio', { name: 'Left' }).check();
    const before = await StoredSettings(suite.server.base);
    assert.match(await Apply(), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.enable_logo_customize, true);
    assert.equal(stored.logo_seq, before.logo_seq + 1, 'a new logo was installed');

    const page = await OpenLoginPage();
    const logo = page.locator('#login-page .lv-logo');
    await logo.waitFor();
    const shown = await logo.evaluate((image) => ({
      width: image.naturalWidth, src: image.getAttribute('src'),
    }));
    assert.equal(shown.width, 240, 'the chosen (red) logo itself is shown');
    assert.match(shown.src, new RegExp(`type=login_logo&seq=${stored.logo_seq}$`));
    const box = await logo.boundingBox();
    assert.ok(box.x + box.width / 2 < page.viewportSize().width / 3, `logo on the left: ${JSON.stringify(box)}`);
    assert.equal(await page.locator('.lv-mark').isVisible(), false);
    assert.deepEqual(page.foreignRequests, []);
  });

  test('keeps its image when only the position changes', async () => {
    const rows = [
      { position: 'Center', third: 1 },
      { position: 'Right', third: 2 },
      { position: 'Left', third: 0 },
    ];
    for (const row of rows) {
      await logoPanel().getByRole('radio', { name: row.position }).check();
      assert.match(await Apply(), /^Applied/, row.position);
      const page = await OpenLoginPage();
      const logo = page.locator('#login-page .lv-logo');
      await logo.waitFor();
      const box = await logo.boundingBox();
      const centre = box.x + box.width / 2;
      const third = Math.floor((3 * centre) / page.viewportSize().width);
      assert.equal(third, row.third, `${row.position}: ${JSON.stringify(box)}`);
      assert.equal(await logo.evaluate((image) => image.naturalWidth), 240, row.position);
      await page.context().close();
    }
  });

  test('a refused upload says why and adds nothing to the history', async () => {
    const big = NoiseImage(suite.fixtures, 'huge-logo.png', 1400, 1000);
    assert.ok(statSync(big).size > 2 * 1024 * 1024, 'the fixture is over 2 MiB');
    const rows = [
      { file: TextFile(suite.fixtures, 'notes.txt', 'not an image\n'), says: /not an accepted image type/ },
      { file: big, says: /larger than 2 MiB/ },
    ];
    await logoPanel().getByLabel('Use a custom logo').check();
    await logoPanel().getByRole('radio', { name: 'History' }).check();
    const count = await logoPanel().locator('[data-source="history"] .thumb').count();
    for (const row of rows) {
      await logoPanel().locator('input[type="file"]').setInputFiles(row.file);
      const message = logoPanel().locator('.upload .message');
      assert.match(await TextSoon(message, row.says), row.says, row.file);
      assert.match(await message.textContent(), /was not uploaded/, row.file);
    }
    await theme.reload();
    await theme.locator('body[data-ready="true"]').waitFor();
    assert.equal(await logoPanel().locator('[data-source="history"] .thumb').count(), count);
  });
});

describe('the background', () => {
  test('a default background, then the colour alone', async () => {
    await backgroundPanel().getByLabel('Use a custom background').check();
    await backgroundPanel().getByLabel('Colour only, no image').uncheck();
    await backgroundPanel().getByRole('radio', { name: 'Defaults' }).check();
    const defaults = backgroundPanel().locator('[data-source="default"] .thumb');
    assert.deepEqual(await defaults.locator('.thumb-caption').allTextContents(), ['dawn', 'sea', 'forest']);
    await defaults.filter({ hasText: 'sea' }).click();
    await backgroundPanel().getByRole('radio', { name: /^Fill/ }).check();
    const before = await StoredSettings(suite.server.base);
    assert.match(await Apply(), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.background_seq, before.background_seq + 1);
    assert.equal(stored.background_position, 'fill');

    let page = await OpenLoginPage();
    let backdrop = await Backdrop(page);
    assert.match(backdrop.image, new RegExp(`type=login_background&seq=${stored.background_seq}"`));
    assert.equal(backdrop.size, 'cover');
    assert.deepEqual(await CssImageSize(page, backdrop.image), { width: 1920, height: 1080 });
    await page.context().close();

    await backgroundPanel().getByLabel('Colour only, no image').check();
    await backgroundPanel().getByLabel('Colour', { exact: true }).fill('#336699');
    assert.match(await Apply(), /^Applied/);
    assert.equal((await StoredSettings(suite.server.base)).background_color, '#336699');
    page = await OpenLoginPage();
    backdrop = await Backdrop(page);
    assert.equal(backdrop.image, 'none');
    assert.equal(backdrop.color, 'rgb(51, 102, 153)');
  });

  test('an image from the demo share, and a share path that does not exist', async () => {
    await backgroundPanel().getByLabel('Use a custom background').check();
    await backgroundPanel().getByLabel('Colour only, no image').uncheck();
    await backgroundPanel().getByRole('radio', { name: 'Shared folder' }).check();
    const path = backgroundPanel().getByLabel('Path in a shared folder');
    // The only share is opened at once, and its images are offered to the typing too.
    await backgroundPanel().locator('.share-images .thumb').first().waitFor();
    const offered = await backgroundPanel().locator('datalist option').evaluateAll(
      (options) => options.map((option) => option.value));
    assert.deepEqual(offered, ['/Public/city.jpg', '/Public/sea.jpg', '/Public/sunset.png']);
    const historyBefore = await backgroundPanel().locator('[data-source="history"] .thumb').count();

    await path.fill('/Public/missing.jpg');
    const before = await StoredSettings(suite.server.base);
    assert.match(await Apply(), /Background image not changed: Public has no image missing\.jpg\./);
    assert.equal((await StoredSettings(suite.server.base)).background_seq, before.background_seq);
    assert.equal(await path.inputValue(), '/Public/missing.jpg', 'the typed path is kept');
    assert.ok(await path.evaluate((input) => input === document.activeElement), 'the focus is on the path');

    await path.fill('/Public/sunset.png');
    await backgroundPanel().getByRole('radio', { name: /^Stretch/ }).check();
    assert.match(await Apply(), /^Applied/);
    const stored = await StoredSettings(suite.server.base);
    assert.equal(stored.background_seq, before.background_seq + 1);
    const historyAfter = await backgroundPanel().locator('[data-source="history"] .thumb').count();
    assert.equal(historyAfter, historyBefore + 1, 'the share image joined the history');

    const page = await OpenLoginPage();
    const backdrop = await Backdrop(page);
    assert.match(backdrop.image, new RegExp(`seq=${stored.background_seq}"`));
    assert.equal(backdrop.size, '100% 100%');
    assert.deepEqual(await CssImageSize(page, backdrop.image), { width: 1280, height: 720 });
    await page.screenshot({ path: ScreenshotPath('login-customised.png'), animations: 'disabled' });
  });

  test('the preview maps each position to CSS', async () => {
    const rows = [
      { position: /^Center/, size: 'auto', repeat: 'no-repeat' },
      { position: /^Fill/, size: 'cover', repeat: 'no-repeat' },
      { position: /^Fit/, size: 'contain', repeat: 'no-repeat' },
      { position: /^Stretch/, size: '100% 100%', repeat: 'no-repeat' },
      { position: /^Tile/, size: 'auto', repeat: 'repeat' },
    ];
    await backgroundPanel().getByLabel('Use a custom background').check();
    await backgroundPanel().getByLabel('Colour only, no image').uncheck();
    for (const row of rows) {
      await backgroundPanel().getByRole('radio', { name: row.position }).check();
      const backdrop = await Backdrop(theme, '#preview .lv-backdrop');
      assert.match(backdrop.image, /type=login_background/, String(row.position));
      assert.equal(backdrop.size, row.size, String(row.position));
      assert.equal(backdrop.repeat, row.repeat, String(row.position));
    }
    await theme.getByRole('button', { name: 'Discard changes' }).click();
  });
});

describe('the page itself', () => {
  test('works with the keyboard alone', async () => {
    await theme.getByLabel('Title').focus();
    await theme.keyboard.press('End');
    await theme.keyboard.type(' by keys');
    const title = await theme.getByLabel('Title').inputValue();
    assert.equal(await theme.locator('#preview .lv-title').textContent(), title.trim());
    await theme.keyboard.press('Tab');
    const focused = await theme.evaluate(() => document.activeElement.name);
    assert.equal(focused, 'weather_info', 'the weather choice follows the title');
    const shownBefore = await theme.locator('#preview .lv-weather').isVisible();
    await theme.keyboard.press('ArrowRight');
    assert.equal(await theme.locator('#preview .lv-weather').isVisible(), !shownBefore);
    const ring = await theme.evaluate(() => getComputedStyle(document.activeElement.closest('label')).boxShadow);
    assert.notEqual(ring, 'none', 'the focused choice shows a focus ring');
    await theme.getByRole('button', { name: 'Discard changes' }).click();
    assert.equal(await theme.getByLabel('Title').inputValue(), (await StoredSettings(suite.server.base)).login_title);
  });

  test('every control is labelled and both pages fit a phone', async () => {
    const unlabelled = await theme.locator('#theme-form input').evaluateAll((inputs) => inputs
      .filter((input) => input.labels.length === 0 && !input.getAttribute('aria-label'))
      .map((input) => input.outerHTML));
    assert.deepEqual(unlabelled, []);
    await theme.setViewportSize({ width: 1280, height: 1400 });
    await logoPanel().getByRole('radio', { name: 'History' }).check();
    await theme.screenshot({ path: ScreenshotPath('theme.png'), animations: 'disabled' });
    await theme.getByRole('button', { name: 'Discard changes' }).click();
    await theme.setViewportSize(kDesktop);

    for (const [path, name] of [['/theme/', 'phone-theme.png'], ['/', 'phone-login.png']]) {
      const page = await NewPage(suite.browser, suite.server.base, { width: 390, height: 844 });
      await page.context().addCookies(await theme.context().cookies());
      await page.goto(path);
      await page.waitForLoadState('networkidle');
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${path} scrolls sideways by ${overflow}px at phone width`);
      await page.screenshot({ path: ScreenshotPath(name), fullPage: true, animations: 'disabled' });
      await page.context().close();
    }
    assert.deepEqual(theme.scriptErrors, []);
    assert.deepEqual(theme.foreignRequests, []);
  });
});
