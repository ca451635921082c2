// The theme settings page: lets an administrator change every setting of the
// login page, shows the result in a live preview, and applies it with one
// `set`. It shows itself only once the stored settings are read. Someone
// signed in who is no administrator is told so; nobody signed in is sent to
// the login page. The earlier looks (snapshots.js) share the page's one
// change at a time, and a look they put back shows in the fields.

import { GetLoginSettings, GetSession, SignOut } from '../assets/api.js';
import { RenderLoginView } from '../assets/login-view.js';
import { SessionKeeper } from '../assets/session-keeper.js';
import { Applier } from './applier.js';
import { ImageSource } from './image-source.js';
import { Legibility } from './legibility.js';
import { WireResets } from './reset.js';
import { kSections, SettingsForm } from './settings-form.js';
import { Snapshots } from './snapshots.js';

// The preview draws the page at this size and scales it down to fit.
const kSceneWidth = 1280;

const byId = (id) => document.getElementById(id);
const form = byId('theme-form');
const status = byId('status');
const preview = byId('preview');
const previewFrame = byId('preview-frame');
const previewNote = byId('preview-note');
const applyButton = byId('apply');

let keeper = null;
let stored = {};
let controls = null;
let sources = null;
let applier = null;
let legibility = null;
let snapshots = null;

function Say(tone, text) {
  status.dataset.tone = tone;
  status.textContent = text;
}

function UpdatePreview() {
  if (!controls || !sources) return;
  const settings = controls.Settings();
  const slot = RenderLoginView(preview, settings, {
    logoUrl: sources.logo.PreviewUrl(),
    backgroundUrl: sources.background.PreviewUrl(),
  });
  if (!slot.firstElementChild) {
    slot.append(byId('preview-form').content.firstElementChild.cloneNode(true));
  }
  const unseen = [];
  const typed = (source) => source.Source() === 'fromNQ' && !source.PreviewUrl();
  if (controls.LogoUsed() && typed(sources.logo)) unseen.push('logo');
  if (controls.BackgroundImageUsed() && typed(sources.background)) unseen.push('background');
  previewNote.textContent = unseen.length
    ? `The ${unseen.join(' and ')} typed as a shared-folder path shows once applied.` : '';
  legibility.Update(settings);
}

function ScalePreview() {
  preview.style.transform = `scale(${previewFrame.clientWidth / kSceneWidth})`;
}

// The stored settings in every control, and each image back to the installed one.
function ShowStored(settings, sections = kSections) {
  stored = settings;
  controls.Fill(settings, sections);
  for (const [kind, source] of Object.entries(sources)) {
    if (sections.includes(kind)) source.Reset(settings[`${kind}_seq`] ?? 0);
    else source.SetInstalled(settings[`${kind}_seq`] ?? 0);
  }
  UpdatePreview();
}

async function Reload() {
  ShowStored(await GetLoginSettings());
  await Promise.all(Object.values(sources).map((source) => source.RefreshHistory()));
}

// Shows the first fault beside its control; true when everything can be sent.
function CheckEverything() {
  if (!controls.CheckFields()) return false;
  const used = { logo: controls.LogoUsed(), background: controls.BackgroundImageUsed() };
  for (const [kind, source] of Object.entries(sources)) {
    const fault = used[kind] ? source.Fault() : '';
    if (fault) {
      source.ShowError(fault);
      return false;
    }
  }
  return true;
}

// Runs `work` with Apply and the resets held, one change at a time.
async function Exclusive(work) {
  if (applyButton.disabled) return;
  applyButton.disabled = true;
  try {
    await work();
  } finally {
    applyButton.disabled = false;
  }
}

async function ApplyEdits() {
  const uploads = Object.values(sources).map((source) => source.UploadBusy()).filter(Boolean);
  if (uploads.length) {
    Say('info', 'Waiting for the upload to finish, then applying…');
    await Promise.all(uploads);
  }
  Object.values(sources).forEach((source) => source.ClearError());
  if (!CheckEverything()) {
    Say('error', 'Nothing was sent: correct the setting marked in the form.');
    return;
  }
  const params = controls.Params(sources.logo.Choice(), sources.background.Choice());
  const after = await applier.Send(params);
  if (!after) return;
  ShowStored(after);
  await Promise.all(Object.values(sources).map((source) => source.RefreshHistory()));
  Say('success', 'Applied. The login page now looks like the preview.');
  await snapshots.Refresh();
}

async function Reset(sections, params, done) {
  await Exclusive(async () => {
    const after = await applier.Send(params);
    if (!after) return;
    ShowStored(after, sections);
    Say('success', done);
    await snapshots.Refresh();
  });
}

async function SignOutAndLeave() {
  try {
    await SignOut(keeper.Token());
  } finally {
    window.location.assign('/');
  }
}

function Wire() {
  controls = new SettingsForm(form);
  const options = { keeper, onChange: UpdatePreview };
  const logo = new ImageSource(byId('logo-source'), { kind: 'logo', ...options });
  const background = new ImageSource(byId('background-source'), { kind: 'background', ...options });
  sources = { logo, background };
  legibility = new Legibility({
    scene: preview, box: byId('legibility'), text: byId('legibility-text'), fix: byId('legibility-fix'),
    onUseStyle: (style) => {
      form.querySelector(`input[name="login_style"][value="${style}"]`).click();
    },
  });
  applier = new Applier({ keeper, sources, say: Say, stored: () => stored, store: (settings) => { stored = settings; } });
  form.addEventListener('input', UpdatePreview);
  form.addEventListener('change', UpdatePreview);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    Exclusive(ApplyEdits);
  });
  byId('discard').addEventListener('click', () => {
    ShowStored(stored);
    Say('info', 'Changes discarded: the form shows the stored settings.');
  });
  WireResets({ form, allButton: byId('reset-all'), stored: () => stored, reset: Reset });
  snapshots = new Snapshots(byId('snapshots'), { keeper, run: Exclusive, changed: Reload });
  new ResizeObserver(ScalePreview).observe(previewFrame);
}

// Swaps the placeholder for `content` once everything it shows is there.
function Reveal(content) {
  byId('loading').hidden = true;
  byId('bar-user').hidden = false;
  content.hidden = false;
  document.body.dataset.ready = 'true';
}

async function Start() {
  const session = await GetSession().catch(() => null);
  if (!session) {
    window.location.replace('/');
    return;
  }
  byId('user-name').textContent = session.username;
  keeper = new SessionKeeper(session, {
    requireAdmin: true,
    onChange: (renewed) => { byId('user-name').textContent = renewed.username; },
  });
  byId('sign-out').addEventListener('click', SignOutAndLeave);
  if (!session.is_admin) {
    byId('not-admin-name').textContent = session.username;
    Reveal(byId('not-admin'));
    return;
  }
  Wire();
  // The settings and the earlier looks are asked for together.
  await Promise.all([
    Reload().catch((error) => Say('error', `The stored settings could not be read. ${error.message}`)),
    snapshots.Refresh(),
  ]);
  Reveal(byId('main'));
  ScalePreview();
  UpdatePreview();
}

Start();
