// The login page: draws the login settings, then signs the user in. An
// administrator goes on to the theme settings page; anyone else sees who is
// signed in, with their current wallpaper, and can sign out. Until the
// settings are read the page shows a placeholder, so that it never shows a
// look that is not the stored one.

import { GetLoginSettings, GetSession, InstalledImageUrl, SignIn, SignOut } from './api.js';
import { HighResolutionBackground, LoadImage, NeedsHighResolution } from './hd-background.js';
import { NormalizeSettings, RenderLoginView } from './login-view.js';
import { ShowOwnWallpaper } from './own-wallpaper.js';

// How long the placeholder waits for the background image before the page
// is drawn without it.
const kImageWaitMs = 2000;

const page = document.getElementById('login-page');

function ImagesFor(settings) {
  return {
    logoUrl: InstalledImageUrl('login_logo', settings.logo_seq),
    backgroundUrl: InstalledImageUrl('login_background', settings.background_seq),
  };
}

function UsesBackgroundImage(settings) {
  return settings.enable_background_customize && !settings.only_background_color &&
    settings.background_seq !== 0;
}

function Delay(ms) {
  return new Promise((resolve) => setTimeout(() => resolve(null), ms));
}

async function LoadSettings() {
  try {
    return NormalizeSettings(await GetLoginSettings());
  } catch {
    return NormalizeSettings({});
  }
}

// Draws the page once its background image is there (or late), then swaps in
// the high-resolution version where the screen needs one and there is one.
async function DrawPage(settings) {
  const images = ImagesFor(settings);
  const background = UsesBackgroundImage(settings)
    ? await Promise.race([LoadImage(images.backgroundUrl), Delay(kImageWaitMs)]) : null;
  const slot = RenderLoginView(page, settings, images);
  const title = settings.login_title.trim();
  if (title) document.title = `${title} · Sign in`;
  if (background && NeedsHighResolution(background.naturalWidth)) {
    HighResolutionBackground(images.backgroundUrl, settings.background_seq).then((sharp) => {
      if (!sharp) return;
      RenderLoginView(page, settings, {
        ...images,
        backgroundUrl: sharp.src,
        backgroundDrawSize: { width: background.naturalWidth, height: background.naturalHeight },
      });
    });
  }
  return slot;
}

function Clone(templateId) {
  return document.getElementById(templateId).content.firstElementChild.cloneNode(true);
}

function ShowSignedIn(slot, session, { focus = true } = {}) {
  const panel = Clone('signed-in');
  panel.querySelector('[data-name]').textContent = session.username;
  panel.querySelector('[data-admin]').hidden = !session.is_admin;
  const message = panel.querySelector('[data-message]');
  const button = panel.querySelector('[data-sign-out]');
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await SignOut(session.csrf_token);
      ShowSignInForm(slot);
    } catch (error) {
      message.dataset.tone = 'error';
      message.textContent = error.message;
      button.disabled = false;
    }
  });
  slot.replaceChildren(panel);
  ShowOwnWallpaper(panel.querySelector('[data-wallpaper]'));
  if (focus) button.focus();
}

function ShowSignInForm(slot) {
  const form = Clone('sign-in-form');
  const message = form.querySelector('#sign-in-message');
  const submit = form.querySelector('button[type="submit"]');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const username = form.username.value.trim();
    const password = form.password.value;
    message.dataset.tone = 'error';
    if (!username || !password) {
      message.textContent = 'Enter your user name and your password.';
      (username ? form.password : form.username).focus();
      return;
    }
    message.textContent = '';
    submit.disabled = true;
    try {
      const session = await SignIn(username, password);
      if (session.is_admin) {
        window.location.assign('/theme/');
        return;
      }
      ShowSignedIn(slot, session);
    } catch (error) {
      message.textContent = error.message;
      form.password.select();
      form.password.focus();
    } finally {
      submit.disabled = false;
    }
  });
  slot.replaceChildren(form);
  form.username.focus();
}

async function Start() {
  const session = GetSession().catch(() => null);
  const slot = await DrawPage(await LoadSettings());
  const signedIn = await session;
  if (signedIn) ShowSignedIn(slot, signedIn, { focus: false });
  else ShowSignInForm(slot);
}

Start();
