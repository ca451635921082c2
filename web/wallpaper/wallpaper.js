// The wallpaper page: shows the signed-in user's current wallpaper (the
// newest entry of their wallpaper history) and the history, and uploads a new
// wallpaper into it. Nobody signed in is sent to the login page.

import { GetSession, HistoryImageUrl, ListHistory, SignOut } from '../assets/api.js';
import { Element } from '../assets/dom.js';
import { SessionKeeper } from '../assets/session-keeper.js';
import { UploadControl } from '../assets/upload-control.js';

const byId = (id) => document.getElementById(id);

let history = [];

function ShowCurrent() {
  const newest = history[0];
  if (!newest) {
    byId('current').replaceChildren(Element('p', { class: 'hint' },
      'You have no wallpaper yet: upload an image below.'));
    return;
  }
  const figure = Element('figure', { class: 'current-wallpaper' });
  figure.append(Element('img', {
    src: HistoryImageUrl('background', newest, false), alt: 'Your current wallpaper',
  }));
  byId('current').replaceChildren(figure);
}

function ShowHistory() {
  const list = byId('history');
  list.replaceChildren();
  if (history.length === 0) list.append(Element('li', { class: 'hint gallery-empty' }, 'No images yet.'));
  for (const entry of history) {
    const item = Element('li', { class: 'thumb' });
    const caption = entry.index === 0 ? 'Newest: your wallpaper' : `#${entry.index + 1}`;
    item.append(
      Element('img', {
        src: HistoryImageUrl('background', entry, true), alt: `Wallpaper ${entry.index + 1}: ${entry.filename}`,
        loading: 'lazy', decoding: 'async',
      }),
      Element('span', { class: 'thumb-caption' }, caption));
    list.append(item);
  }
}

async function Refresh() {
  history = await ListHistory('background');
  ShowCurrent();
  ShowHistory();
}

function WireUpload(keeper) {
  const upload = new UploadControl({
    id: 'wallpaper-upload',
    type: 'background',
    keeper,
    onUploaded: async (answer, file) => {
      await Refresh();
      return `${file.name} is your new wallpaper.`;
    },
    onCancelled: async (file) => {
      const newest = history[0]?.filename;
      await Refresh();
      return history[0] && history[0].filename !== newest
        ? `${file.name} had already arrived before the cancel: it is your new wallpaper.`
        : `The upload of ${file.name} was cancelled: your wallpaper is as it was.`;
    },
  });
  byId('upload').append(upload.element);
}

async function Start() {
  const session = await GetSession().catch(() => null);
  if (!session) {
    window.location.replace('/');
    return;
  }
  const keeper = new SessionKeeper(session, {
    onChange: (renewed) => { byId('user-name').textContent = renewed.username; },
  });
  byId('user-name').textContent = session.username;
  byId('settings-link').hidden = !session.is_admin;
  byId('sign-out').addEventListener('click', async () => {
    try {
      await SignOut(keeper.Token());
    } finally {
      window.location.assign('/');
    }
  });
  WireUpload(keeper);
  try {
    await Refresh();
  } catch (error) {
    byId('current').replaceChildren(Element('p', { class: 'message', 'data-tone': 'error' },
      `Your wallpaper could not be read. ${error.message}`));
  }
  byId('loading').hidden = true;
  byId('bar-user').hidden = false;
  byId('main').hidden = false;
  document.body.dataset.ready = 'true';
}

Start();
