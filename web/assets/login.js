// The login page: draws the login settings, then signs the user in. An
// administrator goes on to the theme settings page; anyone else sees who is
// signed in and can sign out.

import { GetLoginSettings, GetSession, InstalledImageUrl, SignIn, SignOut } from './api.js';
import { RenderLoginView } from './login-view.js';

const page = document.getElementById('login-page');

function ImagesFor(settings) {
  return {
    logoUrl: InstalledImageUrl('login_logo', settings.logo_seq ?? 0),
    backgroundUrl: InstalledImageUrl('login_background', settings.background_seq ?? 0),
  };
}

async function LoadSettings() {
  try {
    return await GetLoginSettings();
  } catch {
    return {};
  }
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
  const settings = await LoadSettings();
  const slot = RenderLoginView(page, settings, ImagesFor(settings));
  const title = settings.login_title?.trim();
  if (title) document.title = `${title} · Sign in`;
  let session = null;
  try {
    session = await GetSession();
  } catch {
    session = null;
  }
  if (session) ShowSignedIn(slot, session, { focus: false });
  else ShowSignInForm(slot);
}

Start();
