// The upload of a page: a file button that checks the chosen file before it
// is sent, a progress bar with the percent sent and a Cancel button while it
// runs, and a sentence on how it went.

import { Element } from './dom.js';
import { IsAcceptedName, kAcceptedFiles, kAcceptedWords, MiB } from './image-files.js';
import { StartUpload, UploadCancelled } from './upload-request.js';

// Why the server refused an upload, in words about this file.
function RefusalText(name, error) {
  if (error.code === 4001) {
    return `${name} was not uploaded: it did not decode as an image, so it is no ${kAcceptedWords} file, whatever its name says.`;
  }
  return `${name} was not uploaded. ${error.message}`;
}

export class UploadControl {
  // `id` names the control's elements; `type` is the history; `maxBytes`, when
  // not 0, the largest file taken; `keeper` a SessionKeeper. `onUploaded(answer,
  // file)` and `onCancelled(file)` resolve to the sentence shown afterwards.
  constructor({ id, type, maxBytes = 0, keeper, onUploaded, onCancelled }) {
    Object.assign(this, { type, maxBytes, keeper, onUploaded, onCancelled });
    this.running = null;
    this.current = null;
    this.Build(id);
  }

  Build(id) {
    this.element = Element('div', { class: 'upload' });
    this.input = Element('input', {
      type: 'file', id: `${id}-file`, accept: kAcceptedFiles, class: 'visually-hidden',
      'aria-describedby': `${id}-hint ${id}-message`,
    });
    this.input.addEventListener('change', () => this.Upload(this.input.files[0]));
    const limit = this.maxBytes ? `, at most ${MiB(this.maxBytes)}` : '';
    this.progressRow = Element('div', { class: 'upload-progress', hidden: '' });
    this.progressLabel = Element('span', { id: `${id}-progress-label` });
    this.progress = Element('progress', { max: '100', value: '0', 'aria-labelledby': `${id}-progress-label` });
    this.percent = Element('span', { class: 'upload-percent', 'aria-hidden': 'true' });
    this.cancel = Element('button', { type: 'button', class: 'button button--quiet' }, 'Cancel upload');
    this.cancel.addEventListener('click', () => this.current?.cancel());
    this.progressRow.append(this.progressLabel, this.progress, this.percent, this.cancel);
    this.message = Element('p', { class: 'message', id: `${id}-message`, 'aria-live': 'polite' });
    this.element.append(
      Element('label', { for: this.input.id, class: 'button button--quiet upload-button' }, 'Upload an image…'),
      this.input,
      Element('span', { class: 'hint', id: `${id}-hint` }, `${kAcceptedWords}${limit}.`),
      this.progressRow, this.message);
  }

  // The upload under way, as a promise that settles when it ends, or null.
  Busy() {
    return this.running;
  }

  Say(tone, text) {
    this.message.dataset.tone = tone;
    this.message.textContent = text;
  }

  // What is wrong with `file` before sending it, or ''.
  Fault(file) {
    if (!IsAcceptedName(file.name)) {
      return `${file.name} was not uploaded: it is not an accepted image type. Choose a ${kAcceptedWords} file.`;
    }
    if (this.maxBytes && file.size > this.maxBytes) {
      return `${file.name} was not uploaded: it is larger than ${MiB(this.maxBytes)} (${MiB(file.size)}), the largest allowed.`;
    }
    return '';
  }

  Upload(file) {
    this.input.value = '';
    if (!file || this.running) return;
    const fault = this.Fault(file);
    if (fault) {
      this.Say('error', fault);
      return;
    }
    this.running = this.Send(file).finally(() => { this.running = null; });
  }

  ShowProgress(file, part) {
    const percent = Math.round(part * 100);
    this.progressRow.hidden = false;
    this.progressLabel.textContent = `Uploading ${file.name}`;
    this.progress.value = percent;
    this.percent.textContent = `${percent} %`;
  }

  async Send(file) {
    this.Say('info', `Uploading ${file.name}…`);
    this.ShowProgress(file, 0);
    this.current = StartUpload(this.type, file, this.keeper.Token(), (part) => this.ShowProgress(file, part));
    try {
      const answer = await this.current.done;
      this.ShowProgress(file, 1);
      this.Say('success', await this.onUploaded(answer, file));
    } catch (error) {
      await this.Failed(file, error);
    } finally {
      this.current = null;
      this.progressRow.hidden = true;
    }
  }

  async Failed(file, error) {
    if (error instanceof UploadCancelled) {
      this.Say('info', await this.onCancelled(file));
      return;
    }
    if (error.status === 401) {
      this.progressRow.hidden = true;
      const why = `Your session has ended. Sign in again to upload ${file.name}.`;
      if (await this.keeper.Renew(why)) {
        await this.Send(file);
        return;
      }
      this.Say('error', `${file.name} was not uploaded: you are signed out.`);
      return;
    }
    this.Say('error', RefusalText(file.name, error));
  }
}
