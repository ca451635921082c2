// The image picker of the theme page, one for the logo and one for the
// background: keep the installed image, or choose one from the login image
// history (with an upload into it), from a shared folder, or, for the
// background, from the default backgrounds.

import { HistoryImageUrl, InstalledImageUrl, ListHistory, UploadImage } from '../assets/api.js';
import { DefaultBackgroundUrl, kDefaultBackgrounds } from './default-backgrounds.js';
import { Element, RadioLabel } from './dom.js';

// The demo share's images: there is no call that lists a share, so these are
// only suggestions and any path can be typed.
const kShareSuggestions = ['/Public/sea.jpg', '/Public/sunset.png', '/Public/city.jpg'];
const kAcceptedFiles = 'image/jpeg,image/png,image/gif,image/bmp,image/webp,.jpg,.jpeg,.png,.gif,.bmp,.webp';

function Thumbnail(name, value, url, caption) {
  const label = Element('label', { class: 'thumb' });
  const input = Element('input', { type: 'radio', name, value, class: 'visually-hidden' });
  const image = Element('img', { src: url, alt: '', loading: 'lazy', decoding: 'async' });
  label.append(input, image, Element('span', { class: 'thumb-caption' }, caption));
  return label;
}

export class ImageSource {
  // `kind` is "logo" or "background"; `onChange` runs whenever the choice or
  // its preview changes.
  constructor(container, { kind, csrfToken, onChange }) {
    this.kind = kind;
    this.imageType = kind === 'logo' ? 'login_logo' : 'login_background';
    this.csrfToken = csrfToken;
    this.onChange = onChange;
    this.installedSeq = 0;
    this.history = [];
    this.Build(container);
    this.LoadDefaults();
  }

  Build(container) {
    const id = (part) => `${this.kind}-${part}`;
    const sources = Element('fieldset', { class: 'choice' });
    sources.append(Element('legend', {}, 'Image'));
    const segmented = Element('div', { class: 'segmented' });
    const words = [['keep', 'Keep current'], ['history', 'History'], ['fromNQ', 'Shared folder']];
    if (this.kind === 'background') words.push(['default', 'Defaults']);
    for (const [value, text] of words) segmented.append(RadioLabel(id('source'), value, text));
    sources.append(segmented);

    this.panels = {
      history: this.BuildHistoryPanel(id),
      fromNQ: this.BuildSharePanel(id),
    };
    sources.append(this.panels.history, this.panels.fromNQ);
    if (this.kind === 'background') {
      this.panels.default = this.BuildDefaultsPanel(id);
      sources.append(this.panels.default);
    }
    this.sourceInputs = [...segmented.querySelectorAll('input')];
    segmented.addEventListener('change', () => this.ShowPanel());
    container.append(sources);
    this.SetSource('keep');
  }

  BuildHistoryPanel(id) {
    const panel = Element('div', { class: 'source-panel', 'data-source': 'history' });
    this.historyGallery = Element('fieldset', { class: 'gallery' });
    this.historyGallery.append(Element('legend', {}, 'History, newest first'));
    this.historyGallery.addEventListener('change', () => this.onChange());
    const upload = Element('div', { class: 'upload' });
    const inputId = id('upload');
    upload.append(Element('label', { for: inputId, class: 'button button--quiet upload-button' },
      'Upload an image…'));
    this.uploadInput = Element('input', {
      type: 'file', id: inputId, accept: kAcceptedFiles, class: 'visually-hidden',
      'aria-describedby': id('upload-message'),
    });
    this.uploadInput.addEventListener('change', () => this.Upload());
    this.uploadMessage = Element('p', { class: 'message', id: id('upload-message'), 'aria-live': 'polite' });
    const limit = this.kind === 'logo' ? 'JPEG, PNG, GIF, BMP or WebP, at most 2 MiB.' : 'JPEG, PNG, GIF, BMP or WebP.';
    upload.append(this.uploadInput, Element('span', { class: 'hint' }, limit), this.uploadMessage);
    panel.append(this.historyGallery, upload);
    return panel;
  }

  BuildSharePanel(id) {
    const panel = Element('div', { class: 'source-panel field', 'data-source': 'fromNQ' });
    const inputId = id('share-path');
    const listId = id('share-suggestions');
    panel.append(Element('label', { for: inputId }, 'Path in a shared folder'));
    this.shareInput = Element('input', {
      type: 'text', id: inputId, list: listId, placeholder: '/Public/sea.jpg',
      autocomplete: 'off', spellcheck: 'false', 'aria-describedby': id('share-hint'),
    });
    this.shareInput.addEventListener('input', () => this.onChange());
    const list = Element('datalist', { id: listId });
    for (const path of kShareSuggestions) list.append(Element('option', { value: path }));
    panel.append(this.shareInput, list, Element('p', { class: 'hint', id: id('share-hint') },
      'The image is added to the history when you apply. The preview cannot show it before.'));
    return panel;
  }

  BuildDefaultsPanel() {
    const panel = Element('div', { class: 'source-panel', 'data-source': 'default' });
    this.defaultGallery = Element('fieldset', { class: 'gallery gallery--wide' });
    this.defaultGallery.append(Element('legend', {}, 'Default backgrounds'));
    this.defaultGallery.addEventListener('change', () => this.onChange());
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
    this.onChange();
  }

  // Back to "keep the installed image", after loading or applying.
  Reset(installedSeq) {
    this.installedSeq = installedSeq;
    this.shareInput.value = '';
    for (const input of document.getElementsByName(`${this.kind}-history`)) input.checked = false;
    for (const input of document.getElementsByName(`${this.kind}-default`)) input.checked = false;
    this.SetSource('keep');
  }

  async RefreshHistory() {
    try {
      this.history = await ListHistory(this.imageType);
    } catch (error) {
      this.history = [];
      this.ShowUploadMessage('error', `The history could not be read. ${error.message}`);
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
      this.historyGallery.append(thumb);
    }
    this.onChange();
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

  ShowUploadMessage(tone, text) {
    this.uploadMessage.dataset.tone = tone;
    this.uploadMessage.textContent = text;
  }

  async Upload() {
    const file = this.uploadInput.files[0];
    if (!file) return;
    this.ShowUploadMessage('info', `Uploading ${file.name}…`);
    try {
      await UploadImage(this.imageType, file, this.csrfToken);
      await this.RefreshHistory();
      this.ShowUploadMessage('success',
        `${file.name} was added to the history as the newest image. Choose it to use it.`);
      this.historyGallery.querySelector('input')?.focus();
    } catch (error) {
      this.ShowUploadMessage('error', `${file.name} was not uploaded. ${error.message}`);
    } finally {
      this.uploadInput.value = '';
    }
  }

  Checked(name) {
    return [...document.getElementsByName(name)].find((input) => input.checked)?.value ?? '';
  }

  // What Apply sends for this image: null to keep the installed one, else
  // { type, path }, or { error } when the chosen source lacks its image.
  Choice() {
    const source = this.Source();
    const what = this.kind === 'logo' ? 'logo' : 'background';
    if (source === 'keep') {
      return this.installedSeq > 0 ? null : { error: `No ${what} image is installed yet: choose one.` };
    }
    const path = source === 'fromNQ' ? this.shareInput.value.trim() : this.Checked(`${this.kind}-${source}`);
    if (path) return { type: source, path };
    const hints = {
      history: `Choose a ${what} from the history, or keep the current image.`,
      fromNQ: `Enter the path of the ${what} in a shared folder, such as /Public/sea.jpg.`,
      default: 'Choose one of the default backgrounds, or keep the current image.',
    };
    return { error: hints[source] };
  }

  // The address the preview shows, or null when it cannot show the choice.
  PreviewUrl() {
    const source = this.Source();
    if (source === 'keep') return InstalledImageUrl(this.imageType, this.installedSeq);
    if (source === 'history') {
      const entry = this.history.find((item) => item.filename === this.Checked(`${this.kind}-history`));
      return entry ? HistoryImageUrl(this.imageType, entry, false) : null;
    }
    if (source === 'default') {
      const name = this.Checked(`${this.kind}-default`);
      return name ? DefaultBackgroundUrl(name) : null;
    }
    return null;
  }
}
