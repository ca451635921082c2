// The theme settings page: lets an administrator change every setting of the
// login page, shows the result in a live preview, and applies it with one
// `set`. Anyone else is sent back to the login page.

import { GetLoginSettings, GetSession, SetLoginSettings, SignOut } from '../assets/api.js';
import { RenderLoginView } from '../assets/login-view.js';
import { ImageSource } from './image-source.js';
import { SettingsForm } from './settings-form.js';

// The preview draws the page at this size and scales it down to fit.
const kSceneWidth = 1280;

const form = document.getElementById('theme-form');
const status = document.getElementById('status');
const preview = document.getElementById('preview');
const previewFrame = document.getElementById('preview-frame');
const previewNote = document.getElementById('preview-note');
const applyButton = document.getElementById('apply');

let session = null;
let stored = {};
let controls = null;
let logoSource = null;
let backgroundSource = null;

function Say(tone, text) {
  status.dataset.tone = tone;
  status.textContent = text;
}

function UpdatePreview() {
  if (!controls || !logoSource || !backgroundSource) return;
  const settings = controls.Settings();
  const slot = RenderLoginView(preview, settings, {
    logoUrl: logoSource.PreviewUrl(),
    backgroundUrl: backgroundSource.PreviewUrl(),
  });
  if (!slot.firstElementChild) {
    slot.append(document.getElementById('preview-form').content.firstElementChild.cloneNode(true));
  }
  const unseen = [];
  if (controls.LogoUsed() && logoSource.Source() === 'fromNQ') unseen.push('logo');
  if (controls.BackgroundImageUsed() && backgroundSource.Source() === 'fromNQ') unseen.push('background');
  previewNote.textContent = unseen.length
    ? `The ${unseen.join(' and ')} from the shared folder shows once applied.` : '';
}

function ScalePreview() {
  const scale = previewFrame.clientWidth / kSceneWidth;
  preview.style.transform = `scale(${scale})`;
}

function ShowStored(settings) {
  stored = settings;
  controls.Fill(settings);
  logoSource.Reset(settings.logo_seq ?? 0);
  backgroundSource.Reset(settings.background_seq ?? 0);
  UpdatePreview();
}

async function Reload() {
  const settings = await GetLoginSettings();
  ShowStored(settings);
  await Promise.all([logoSource.RefreshHistory(), backgroundSource.RefreshHistory()]);
}

function ChoiceErrors() {
  const errors = [];
  const logo = controls.LogoUsed() ? logoSource.Choice() : null;
  const background = controls.BackgroundImageUsed() ? backgroundSource.Choice() : null;
  if (logo?.error) errors.push(logo.error);
  if (background?.error) errors.push(background.error);
  return { errors, logo, background };
}

async function Apply(event) {
  event.preventDefault();
  const { errors, logo, background } = ChoiceErrors();
  if (errors.length) {
    Say('error', errors.join(' '));
    return;
  }
  applyButton.disabled = true;
  Say('info', 'Applying…');
  try {
    await SetLoginSettings(controls.Params(logo, background), session.csrf_token);
  } catch (error) {
    // A refused step may follow steps that were stored, so show what is stored now.
    await Reload().catch(() => {});
    Say('error', `Not applied. ${error.message}`);
    applyButton.disabled = false;
    return;
  }
  try {
    await Reload();
    Say('success', 'Applied. The login page now looks like the preview.');
  } catch (error) {
    Say('error', `Applied, but the stored settings could not be read again. ${error.message}`);
  } finally {
    applyButton.disabled = false;
  }
}

async function SignOutAndLeave() {
  try {
    await SignOut(session.csrf_token);
  } finally {
    window.location.assign('/');
  }
}

function Wire() {
  controls = new SettingsForm(form);
  const options = { csrfToken: session.csrf_token, onChange: UpdatePreview };
  logoSource = new ImageSource(document.getElementById('logo-source'), { kind: 'logo', ...options });
  backgroundSource = new ImageSource(document.getElementById('background-source'),
    { kind: 'background', ...options });
  form.addEventListener('input', UpdatePreview);
  form.addEventListener('change', UpdatePreview);
  form.addEventListener('submit', Apply);
  document.getElementById('discard').addEventListener('click', () => {
    ShowStored(stored);
    Say('info', 'Changes discarded: the form shows the stored settings.');
  });
  document.getElementById('sign-out').addEventListener('click', SignOutAndLeave);
  new ResizeObserver(ScalePreview).observe(previewFrame);
}

async function Start() {
  session = await GetSession().catch(() => null);
  if (!session || !session.is_admin) {
    window.location.replace('/');
    return;
  }
  document.getElementById('user-name').textContent = session.username;
  document.getElementById('main').hidden = false;
  Wire();
  try {
    await Reload();
  } catch (error) {
    Say('error', `The stored settings could not be read. ${error.message}`);
  }
  document.body.dataset.ready = 'true';
}

Start();
