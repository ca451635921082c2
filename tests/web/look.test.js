// How the theme page looks to the people using it: states that can be seen
// in light, dark and forced colours, the logo measured against what lies
// under it, a dark scheme, a phone, and the colour written as a code.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  ApplyAndRead, NewPage, OpenThemePage, StoredSettings,
} from './support/browser.js';
import { SolidImage } from './support/images.js';
import { ChangedPixels, RingPixels, Snapshot } from './support/pixels.js';
import { Suite } from './support/suite.js';

const suite = Suite();

function Luminance(css) {
  const [r, g, b] = css.match(/[\d.]+/g).map(Number);
  const linear = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function Background(locator) {
  return locator.evaluate((node) => getComputedStyle(node).backgroundColor);
}

async function Blur(page) {
  await page.evaluate(() => document.activeElement?.blur());
}

describe('states that can be seen', () => {
  const modes = [
    { name: 'light', options: {} },
    { name: 'dark scheme', options: { colorScheme: 'dark' } },
    { name: 'forced colours', options: { forcedColors: 'active' } },
  ];

  // Choosing an option, and giving it the keyboard focus, each change at
  // least as many pixels as a ring of 1 CSS pixel around it, by 3:1 or more.
  test('the chosen option and the keyboard focus show in light, dark and forced colours', async () => {
  for (const mode of modes) {
    const page = await OpenThemePage(suite.browser, suite.server.base, undefined, mode.options);
    const background = page.locator('#background-panel');
    await background.getByLabel('Use a custom background').check();
    await background.getByLabel('Colour only, no image').uncheck();
    await background.getByRole('radio', { name: 'Defaults' }).check();
    const targets = [
      { what: 'a style option', radio: page.locator('input[name="login_style"][value="dark"]') },
      { what: 'a default background', radio: background.locator('input[value="sea.jpg"]') },
    ];
    for (const target of targets) {
      const where = `${target.what}, ${mode.name}`;
      target.label = target.radio.locator('xpath=ancestor::label[1]');
      const unchosen = await Snapshot(page, target.label, 0);
      await target.label.click();
      await Blur(page);
      const chosen = await Snapshot(page, target.label, 0);
      const changedByChoice = await ChangedPixels(page, unchosen, chosen);
      assert.ok(changedByChoice >= RingPixels(chosen.box, 1),
        `${where}: choosing changes ${changedByChoice} pixels`);

      const unfocused = await Snapshot(page, target.label);
      // Focus given after a key press shows as keyboard focus.
      await page.keyboard.press('Shift');
      await target.radio.focus();
      const focused = await Snapshot(page, target.label);
      const changedByFocus = await ChangedPixels(page, unfocused, focused);
      assert.ok(changedByFocus >= RingPixels(focused.box, 1),
        `${where}: the focus changes ${changedByFocus} pixels`);
    }
    await page.context().close();
  }
  });
});

describe('the logo on its background', () => {
  async function Warning(page) {
    const box = page.locator('#legibility');
    await page.waitForFunction(() => document.getElementById('legibility').dataset.ratio !== undefined);
    return {
      shown: await box.isVisible(),
      ratio: Number(await box.getAttribute('data-ratio')),
      text: (await page.locator('#legibility-text').textContent()) ?? '',
      fix: await page.locator('#legibility-fix').isVisible() ? await page.locator('#legibility-fix').textContent() : '',
      marked: await page.locator('#preview [data-low-contrast]').count(),
    };
  }

  // Measures until the ratio settles on a new value after a change.
  async function WarningAfter(page, change) {
    await page.evaluate(() => { delete document.getElementById('legibility').dataset.ratio; });
    await change();
    return Warning(page);
  }

  test('below 3:1 the page warns, suggests the other style and rings the logo in the preview', async () => {
    const page = await OpenThemePage(suite.browser, suite.server.base);
    const background = page.locator('#background-panel');
    await background.getByLabel('Use a custom background').check();
    await background.getByLabel('Colour only, no image').check();
    const code = background.getByRole('textbox', { name: 'Colour code' });
    const rows = [
      { style: 'Light', color: '#000000', low: [1.25, 1.4], fix: 'Use the dark style', fixed: 'dark' },
      { style: 'Dark', color: '#FFFFFF', low: [1.1, 1.25], fix: 'Use the light style', fixed: 'light' },
      { style: 'Light', color: '#FFFFFF' },
      { style: 'Dark', color: '#000' },
    ];
    for (const row of rows) {
      const where = `${row.style} on ${row.color}`;
      await page.getByRole('radio', { name: row.style, exact: true }).check();
      const warning = await WarningAfter(page, () => code.fill(row.color));
      if (!row.low) {
        assert.equal(warning.shown, false, `${where}: ${warning.text}`);
        assert.equal(warning.marked, 0, where);
        continue;
      }
      assert.ok(warning.shown, where);
      assert.ok(warning.ratio >= row.low[0] && warning.ratio <= row.low[1], `${where}: ${warning.ratio}`);
      assert.match(warning.text, /built-in logo is hard to see on this background: its contrast is 1\.\d\d:1, and at least 3:1 is needed/, where);
      assert.equal(warning.fix, row.fix, where);
      assert.equal(warning.marked, 1, `${where}: the preview rings the logo`);
      const fixed = await WarningAfter(page, () => page.locator('#legibility-fix').click());
      assert.equal(await page.locator(`input[name="login_style"][value="${row.fixed}"]`).isChecked(), true, where);
      assert.equal(fixed.shown, false, `${where} after the fix: ${fixed.text}`);
    }
    await page.context().close();
  });

  test('an image under the logo is measured, and so is a custom logo', async () => {
    const page = await OpenThemePage(suite.browser, suite.server.base);
    const background = page.locator('#background-panel');
    await background.getByLabel('Use a custom background').check();
    await background.getByLabel('Colour only, no image').uncheck();
    await background.getByRole('textbox', { name: 'Colour code' }).fill('#FFFFFF');
    await page.getByRole('radio', { name: 'Light', exact: true }).check();
    await background.getByRole('radio', { name: 'History' }).check();
    await background.locator('input[type="file"]').setInputFiles(SolidImage(suite.fixtures, 'night.png', 640, 400, [0, 0, 0]));
    await background.getByText('night.png was added').waitFor();
    const onImage = await WarningAfter(page, () => background.getByRole('radio', { name: /^Fill/ }).check());
    assert.ok(onImage.shown && onImage.ratio < 1.5, `a black image under a white colour: ${onImage.ratio}`);
    assert.equal(onImage.fix, 'Use the dark style');

    const logo = page.locator('#logo-panel');
    await logo.getByLabel('Use a custom logo').check();
    await logo.getByRole('radio', { name: 'History' }).check();
    await logo.locator('input[type="file"]').setInputFiles(SolidImage(suite.fixtures, 'soot.png', 200, 60, [20, 20, 20]));
    await logo.getByText('soot.png was added').waitFor();
    await page.locator('#preview .lv-logo:not([hidden])').waitFor();
    const onLogo = await WarningAfter(page, () => background.getByRole('radio', { name: /^Stretch/ }).check());
    assert.ok(onLogo.shown && onLogo.ratio < 1.5, `a near-black logo on black: ${onLogo.ratio}`);
    assert.match(onLogo.text, /^The logo is hard to see on this background/);
    assert.equal(onLogo.fix, '', 'the style does not change a custom logo');
    assert.equal(await page.locator('#preview .lv-logo[data-low-contrast]').count(), 1);
    await page.context().close();
  });
});

describe('schemes and screens', () => {
  test('the settings page follows a dark scheme; the login page and the preview keep the chosen style', async () => {
    const page = await OpenThemePage(suite.browser, suite.server.base, undefined, { colorScheme: 'dark' });
    assert.equal(await page.getByRole('radio', { name: 'Light', exact: true }).isChecked(), true);
    assert.ok(Luminance(await Background(page.locator('body'))) < 0.05, 'the page is dark');
    assert.ok(Luminance(await Background(page.locator('.panel').first())) < 0.05, 'the panels are dark');
    const ink = await page.locator('.panel legend').first().evaluate((node) => getComputedStyle(node).color);
    assert.ok(Luminance(ink) > 0.6, `the text is light: ${ink}`);
    assert.ok(Luminance(await Background(page.locator('#preview .lv-card'))) > 0.8, 'the preview shows the light style');

    const login = await NewPage(suite.browser, suite.server.base, undefined, { colorScheme: 'dark' });
    await login.goto('/');
    await login.getByLabel('User name').waitFor();
    assert.equal(await login.locator('#login-page').getAttribute('data-style'), 'light');
    assert.ok(Luminance(await Background(login.locator('.lv-card'))) > 0.8, 'the login card stays light');
    await login.context().close();
    await page.context().close();
  });

  test('on a phone the preview stays in sight while the settings below it change', async () => {
    const page = await OpenThemePage(suite.browser, suite.server.base, { width: 390, height: 844 });
    const background = page.locator('#background-panel');
    await background.getByLabel('Use a custom background').check();
    await background.getByLabel('Colour only, no image').check();
    const code = background.getByRole('textbox', { name: 'Colour code' });
    await code.scrollIntoViewIfNeeded();
    await code.fill('#336699');
    const frame = await page.locator('#preview-frame').boundingBox();
    const field = await code.boundingBox();
    assert.ok(frame.y >= 0 && frame.y + frame.height <= 844, `the preview is on the screen: ${JSON.stringify(frame)}`);
    assert.ok(field.y >= frame.y + frame.height, 'the field is not under the preview');
    assert.ok(await page.evaluate(() => window.scrollY) > 600, 'the page was scrolled');
    const shown = await page.locator('#preview .lv-backdrop').evaluate((node) => getComputedStyle(node).backgroundColor);
    assert.equal(shown, 'rgb(51, 102, 153)');
    assert.ok(await page.getByRole('button', { name: 'Apply' }).isVisible(), 'Apply stays in reach');
    await page.context().close();
  });
});

describe('the colour as a code', () => {
  test('follows the picker, moves the picker, and is sent as typed', async () => {
    const page = await OpenThemePage(suite.browser, suite.server.base);
    const background = page.locator('#background-panel');
    await background.getByLabel('Use a custom background').check();
    await background.getByLabel('Colour only, no image').check();
    const picker = background.getByLabel('Colour', { exact: true });
    const code = background.getByRole('textbox', { name: 'Colour code' });
    const description = await code.evaluate((input) => input.getAttribute('aria-describedby')
      .split(' ').map((id) => document.getElementById(id).textContent).join(' '));
    assert.match(description, /#rgb or #rrggbb/, 'the form of the code is read out with the field');

    await picker.fill('#336699');
    assert.equal(await code.inputValue(), '#336699');
    const rows = [
      { code: '#aBc', picker: '#aabbcc', shown: 'rgb(170, 187, 204)' },
      { code: '#0F0F0F', picker: '#0f0f0f', shown: 'rgb(15, 15, 15)' },
    ];
    for (const row of rows) {
      await code.fill(row.code);
      assert.equal(await picker.inputValue(), row.picker, row.code);
      const shown = await page.locator('#preview .lv-backdrop').evaluate((node) => getComputedStyle(node).backgroundColor);
      assert.equal(shown, row.shown, row.code);
    }
    await code.fill('#aBc');
    assert.match(await ApplyAndRead(page), /^Applied/);
    assert.equal((await StoredSettings(suite.server.base)).background_color, '#aBc', 'stored as typed');
    assert.equal(await code.inputValue(), '#aBc', 'read back as stored');
    await page.context().close();
  });
});
