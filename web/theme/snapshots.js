// The earlier looks of the login page on the theme page: the snapshots the
// server keeps after every change, each as a small preview with its time and
// who made it, an Undo that puts the look before the last change back in one
// click, a Restore for any of them, and the look exported as an archive or
// imported from one. Every change here is applied at once by the server, and
// the page's fields then show the look it left.

import { ListSnapshots, kImportUrl, RestoreSnapshot, SnapshotImageUrl } from '../assets/api.js';
import { Element } from '../assets/dom.js';
import { StartFormUpload, UploadCancelled } from '../assets/upload-request.js';

const kRenewWhy = 'Your session has ended. Sign in again to go on: nothing you changed is lost.';

const kCauses = { set: 'changed', restore: 'restored', import: 'imported' };

const kTimeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

function When(snapshot) {
  const time = new Date(snapshot.time);
  return Number.isNaN(time.getTime()) ? snapshot.time : kTimeFormat.format(time);
}

function Title(snapshot) {
  return snapshot.login_title ? `“${snapshot.login_title}”` : 'Default heading';
}

// The notes of a restore or an import (what could not be brought back as it
// was), as sentences after `text`.
function WithNotes(text, result) {
  const notes = Array.isArray(result?.notes) ? result.notes : [];
  return [text, ...notes].join(' ');
}

// Why the server refused, in its own words where it gave them.
function Cause(error) {
  if (!error.detail) return error.message;
  const sentence = error.detail.charAt(0).toUpperCase() + error.detail.slice(1);
  return /[.!?]$/.test(sentence) ? sentence : `${sentence}.`;
}

export class Snapshots {
  // `root` is the panel; `keeper` a SessionKeeper; `run(work)` runs a change
  // while no other change of the page runs; `changed()` reads the stored
  // settings back into the page's fields, once the look has changed.
  constructor(root, { keeper, run, changed }) {
    Object.assign(this, { root, keeper, run, changed });
    this.list = [];
    const find = (selector) => root.querySelector(selector);
    this.items = find('#snapshot-list');
    this.empty = find('#snapshots-empty');
    this.message = find('#snapshots-status');
    this.undo = find('#undo');
    this.importFile = find('#import-file');
    this.progress = find('#import-progress');
    this.undo.addEventListener('click', () => this.Undo());
    this.importFile.addEventListener('change', () => this.Import(this.importFile.files[0]));
    find('#import-cancel').addEventListener('click', () => this.upload?.cancel());
  }

  Say(tone, text) {
    this.message.dataset.tone = tone;
    this.message.textContent = text;
  }

  // Reads the snapshots again and shows them.
  async Refresh() {
    try {
      this.list = await ListSnapshots();
    } catch (error) {
      this.Say('error', `The earlier looks could not be read. ${error.message}`);
      return;
    }
    this.items.replaceChildren(...this.list.map((snapshot, index) => this.Item(snapshot, index)));
    this.empty.hidden = this.list.length > 0;
    this.undo.disabled = this.list.length < 2;
  }

  Item(snapshot, index) {
    const item = Element('li', { class: 'snapshot' });
    const preview = Element('div', { class: 'snapshot-preview', 'aria-hidden': 'true' });
    for (const role of ['background', 'logo']) {
      if (!snapshot.images?.[role]) continue;
      preview.append(Element('img', {
        class: `snapshot-${role}`, src: SnapshotImageUrl(snapshot.id, role, snapshot.images[role].sha256), alt: '', loading: 'lazy',
      }));
    }
    const text = Element('div', { class: 'snapshot-text' });
    const line = Element('p', { class: 'hint' });
    line.append(Element('time', { datetime: snapshot.time }, When(snapshot)),
      document.createTextNode(` · ${kCauses[snapshot.cause] ?? snapshot.cause} by ${snapshot.user}`));
    text.append(Element('p', { class: 'snapshot-title' }, Title(snapshot)), line);
    item.append(preview, text);
    if (index === 0) {
      item.append(Element('span', { class: 'snapshot-current' }, 'Shown now'));
    } else {
      const restore = Element('button', { type: 'button', class: 'button button--quiet' }, 'Restore');
      restore.append(Element('span', { class: 'visually-hidden' }, ` the look of ${When(snapshot)}`));
      restore.addEventListener('click', () => this.Restore(snapshot, `Restored the look of ${When(snapshot)}.`));
      item.append(restore);
    }
    return item;
  }

  // The look before the last change: the snapshot before the newest.
  Undo() {
    const previous = this.list[1];
    if (!previous) return;
    this.Restore(previous, `Undone: the look of ${When(previous)} is back.`);
  }

  Restore(snapshot, done) {
    return this.run(async () => {
      this.Say('info', 'Restoring…');
      try {
        const result = await this.WithSession(() => RestoreSnapshot(snapshot.id, this.keeper.Token()));
        await this.AfterChange(WithNotes(`${done} The form shows it.`, result));
      } catch (error) {
        this.Say('error', `Not restored. ${Cause(error)}`);
        await this.Refresh();
      }
    });
  }

  Import(file) {
    if (!file) return;
    this.importFile.value = '';
    return this.run(async () => {
      this.Say('info', `Importing ${file.name}…`);
      this.ShowProgress(0);
      try {
        const result = await this.WithSession(() => this.Send(file));
        await this.AfterChange(WithNotes(`${file.name} imported. The form shows its look.`, result));
      } catch (error) {
        if (error instanceof UploadCancelled) this.Say('info', `${file.name} was not imported: the upload was cancelled.`);
        else this.Say('error', `${file.name} was not imported, and nothing was changed. ${Cause(error)}`);
      } finally {
        this.progress.hidden = true;
        this.upload = null;
      }
    });
  }

  Send(file) {
    const body = new FormData();
    body.append('archive', file, file.name);
    this.upload = StartFormUpload(kImportUrl, body, this.keeper.Token(), (part) => this.ShowProgress(part));
    return this.upload.done;
  }

  ShowProgress(part) {
    const percent = Math.round(part * 100);
    this.progress.hidden = false;
    this.progress.querySelector('progress').value = percent;
    this.progress.querySelector('.upload-percent').textContent = `${percent}%`;
  }

  // `request()`, made again once signed in when the session had ended.
  async WithSession(request) {
    try {
      return await request();
    } catch (error) {
      if (error.status === 401 && await this.keeper.Renew(kRenewWhy)) return request();
      throw error;
    }
  }

  async AfterChange(text) {
    try {
      await this.changed();
    } catch (error) {
      this.Say('error', `${text.split('. ')[0]}, but the stored settings could not be read again. ${error.message}`);
      await this.Refresh();
      return;
    }
    await this.Refresh();
    this.Say('success', text);
  }
}
