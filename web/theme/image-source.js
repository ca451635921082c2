// The image picker of the theme page, one for the logo and one for the
// background: keep the installed image, or choose one from the login image
// history (with an upload into it), from a shared folder, or, for the
// background, from the default backgrounds.

import { HistoryImageUrl, InstalledImageUrl, ListHistory } from '../assets/api.js';
import { DefaultBackgroundUrl, kDefaultBackgrounds } from '../assets/default-backgrounds.js';
import { Element, RadioLabel } from '../assets/dom.js';
import { kMaxLogoBytes } from '../assets/image-files.js';
import { UploadControl } from '../assets/upload-control.js';
import { SharePath } from './share-path.js';

function Thumbnail(name, value, url, caption) {
  const label = Element('label', { class: 'thumb' });
  const input = Element('input', { type: 'radio', name, value, class: 'visually-hidden' });
  const image = Element('img', { src: url, alt: '', loading: 'lazy', decoding: 'async' });
  label.append(input, image, Element('span', { class: 'thumb-caption' }, caption));
  return label;
}

export class ImageSource {
  // `kind` is "logo" or "background"; `keeper` the page's SessionKeeper;
  // `onChange` runs whenever the choice or its preview changes.
  constructor(container, { kind, keeper, onChange }) {
    this.kind = kind;
    this.imageType = kind === 'logo' ? 'login_logo' : 'login_background';
    this.keeper = keeper;
    this.onChange = onChange;
    this.installedSeq = 0;
    this.history = [];
    this.Build(container);
    this.LoadDefaults();
  }

  Build(container) {
    const id = (part) => `${this.kind}-${part}`;
    const sources = Element('fieldset', { class: 'choice', 'aria-describedby': id('image-error') });
    sources.append(Element('legend', {}, 'Image'));
    const segmented = Element('div', { class: 'segmented' });
    const words = [['keep', 'Keep current'], ['history', 'History'], ['fromNQ', 'Shared folder']];
    if (this.kind === 'background') words.push(['default', 'Defaults']);
    for (const [value, text] of words) segmented.append(RadioLabel(id('source'), value, text));
    sources.append(segmented);

    this.share = new SharePath(this.kind, this.onChange);
    this.panels = { history: this.BuildHistoryPanel(id), fromNQ: this.share.element };
    sources.append(this.panels.history, this.panels.fromNQ);
    if (this.kind === 'background') {
      this.panels.default = this.BuildDefaultsPanel();
      sources.append(this.panels.default);
    }
    this.errorSlot = Element('p', { class: 'field-error', id: id('image-error') });
    sources.append(this.errorSlot);
    this.sourceInputs = [...segmented.querySelectorAll('input')];
    segmented.addEventListener('change', () => {
      this.ClearError();
      this.ShowPanel();
    });
    container.append(sources);
    this.SetSource('keep');
  }

  BuildHistoryPanel(id) {
    const panel = Element('div', { class: 'source-panel', 'data-source': 'history' });
    this.historyGallery = Element('fieldset', { class: 'gallery' });
    this.historyGallery.append(Element('legend', {}, 'History, newest first'));
    this.historyGallery.addEventListener('change', () => {
      this.ClearError();
      this.onChange();
    });
    this.upload = new UploadControl({
      id: id('upload'),
      type: this.imageType,
      maxBytes: this.kind === 'logo' ? kMaxLogoBytes : 0,
      keeper: this.keeper,
      onUploaded: (answer, file) => this.Uploaded(answer, file),
      onCancelled: (file) => this.Cancelled(file),
    });
    panel.append(this.historyGallery, this.upload.element);
    return panel;
  }

  BuildDefaultsPanel() {
    const panel = Element('div', { class: 'source-panel', 'data-source': 'default' });
    this.defaultGallery = Element('fieldset', { class: 'gallery gallery--wide' });
    this.defaultGallery.append(Element('legend', {}, 'Default backgrounds'));
    this.defaultGallery.addEventListener('change', () => {
      this.ClearError();
      this.onChange();
    });
    panel.append(this.defaultGallery);
    return panel;
  }

  Source() {
    return this.sourceInputs.find((input) => input.checked)?.value ?? 'keep';
  }

  SetSource(source) {
    for (const input of this.sourceInputs) input.checked = input.value === source;
    this.ShowPanel();
  }

  ShowPanel() {
    const source = this.Source();
    for (const [name, panel] of Object.entries(this.panels)) panel.hidden = name !== source;
    if (source === 'fromNQ') this.share.Shown();
    this.onChange();
  }

  // Back to "keep the installed image", after loading, applying or a reset.
  Reset(installedSeq) {
    this.installedSeq = installedSeq;
    this.share.Clear();
    this.ClearError();
    for (const input of this.Inputs('history')) input.checked = false;
    for (const input of this.Inputs('default')) input.checked = false;
    this.SetSource('keep');
  }

  // The installed image's sequence number, when it changed while the choice
  // stays as it is (a failed apply keeps every edit).
  SetInstalled(installedSeq) {
    this.installedSeq = installedSeq;
    this.onChange();
  }

  Inputs(gallery) {
    return document.getElementsByName(`${this.kind}-${gallery}`);
  }

  async RefreshHistory() {
    const chosen = this.Checked('history');
    try {
      this.history = await ListHistory(this.imageType);
    } catch (error) {
      this.history = [];
      this.upload.Say('error', `The history could not be read. ${error.message}`);
    }
    this.historyGallery.querySelectorAll('.thumb, .gallery-empty').forEach((node) => node.remove());
    if (this.history.length === 0) {
      this.historyGallery.append(Element('p', { class: 'hint gallery-empty' },
        'No images yet: upload one.'));
    }
    for (const entry of this.history) {
      const caption = entry.index === 0 ? 'Newest' : `#${entry.index + 1}`;
      const thumb = Thumbnail(`${this.kind}-history`, entry.filename,
        HistoryImageUrl(this.imageType, entry, true), caption);
      thumb.querySelector('img').alt = `History image ${entry.index + 1}: ${entry.filename}`;
      thumb.querySelector('input').checked = entry.filename === chosen;
      this.historyGallery.append(thumb);
    }
    this.onChange();
  }

  // The new image is chosen at once: an upload is made to be used.
  async Uploaded(answer, file) {
    await this.RefreshHistory();
    const input = [...this.Inputs('history')].find((item) => item.value === answer.filename);
    if (!input) return `${file.name} was added to the history as the newest image.`;
    input.checked = true;
    this.ClearError();
    this.onChange();
    return `${file.name} was added to the history as the newest image and is chosen.`;
  }

  // A cancel can come after the server has stored the file.
  async Cancelled(file) {
    const newest = this.history[0]?.filename;
    await this.RefreshHistory();
    if (this.history[0] && this.history[0].filename !== newest) {
      return `${file.name} had already arrived before the cancel: it was added to the history.`;
    }
    return `The upload of ${file.name} was cancelled: nothing was added to the history.`;
  }

  // A default that fails to load is taken off the list rather than shown broken.
  LoadDefaults() {
    if (!this.defaultGallery) return;
    for (const name of kDefaultBackgrounds) {
      const thumb = Thumbnail(`${this.kind}-default`, name, DefaultBackgroundUrl(name),
        name.replace(/\.[^.]+$/, ''));
      const image = thumb.querySelector('img');
      image.alt = `Default background ${name}`;
      image.addEventListener('error', () => thumb.remove());
      this.defaultGallery.append(thumb);
    }
  }

  Checked(gallery) {
    return [...this.Inputs(gallery)].find((input) => input.checked)?.value ?? '';
  }

  // The upload under way, as a promise, or null.
  UploadBusy() {
    return this.upload.Busy();
  }

  // '' when Apply can send this choice, else why not.
  Fault() {
    const source = this.Source();
    const what = this.kind;
    if (source === 'keep') {
      return this.installedSeq !== 0 ? '' : `No ${what} image is installed yet: choose one.`;
    }
    if (source === 'fromNQ') return this.share.Fault();
    if (this.Checked(source)) return '';
    return source === 'history'
      ? `Choose a ${what} from the history, or keep the current image.`
      : 'Choose one of the default backgrounds, or keep the current image.';
  }

  // Shows `text` beside the control that needs a change, and moves the focus there.
  ShowError(text) {
    const source = this.Source();
    if (source === 'fromNQ') {
      this.share.error.Show(text);
      return;
    }
    const target = source === 'keep'
      ? this.sourceInputs.find((input) => input.checked)
      : this.Inputs(source)[0] ?? this.upload.input;
    this.errorSlot.textContent = text;
    target.scrollIntoView({ block: 'center' });
    target.focus({ preventScroll: true });
  }

  ClearError() {
    this.errorSlot.textContent = '';
    this.share.error.Clear();
  }

  // What Apply sends for this image: null to keep the installed one, else
  // { type, path }. Only meaningful when Fault() is ''.
  Choice() {
    const source = this.Source();
    if (source === 'keep') return null;
    const path = source === 'fromNQ' ? this.share.Path() : this.Checked(source);
    return { type: source, path };
  }

  // Why the server could not install the chosen image, in words of the choice;
  // for a shared-folder path, a promise of them.
  FailureCause() {
    const source = this.Source();
    if (source === 'fromNQ') return this.share.FailureCause();
    if (source === 'default') {
      return `the default background ${this.Checked('default')} is missing on the appliance.`;
    }
    return 'the chosen history image is no longer there: choose one again from the history.';
  }

  // The address the preview shows, or null when it cannot show the choice.
  PreviewUrl() {
    const source = this.Source();
    if (source === 'keep') return InstalledImageUrl(this.imageType, this.installedSeq);
    if (source === 'history') {
      const entry = this.history.find((item) => item.filename === this.Checked('history'));
      return entry ? HistoryImageUrl(this.imageType, entry, false) : null;
    }
    if (source === 'default') {
      const name = this.Checked('default');
      return name ? DefaultBackgroundUrl(name) : null;
    }
    return this.share.PreviewUrl();
  }
}
