// A folder browser over the shared folders that the signed-in user may read:
// the shares, then a folder at a time, with the way back as a breadcrumb, the
// sub-folders as buttons and the images as a group of radio buttons with
// thumbnails. Every control is a plain button or radio, so the keyboard works
// as everywhere else; after a move the focus goes to the new folder's first
// entry (or, going back up, to the folder just left), never to the page.

import { Element } from '../assets/dom.js';
import { ListFolder, ListShares, ShareThumbnailUrl } from './share-api.js';

const kTop = null;

// The breadcrumb's steps for `path` ("/Public/trips"): the shares first, then
// each folder down to it, as [text, path].
function Steps(path) {
  const steps = [['Shared folders', kTop]];
  if (path === kTop) return steps;
  const parts = path.split('/').filter(Boolean);
  parts.forEach((part, index) => steps.push([part, `/${parts.slice(0, index + 1).join('/')}`]));
  return steps;
}

export class ShareBrowser {
  // `id` prefixes the ids of the browser's elements; `onPick(image)` runs when
  // an image ({ name, path, version } of its listing) is chosen,
  // `onFolder(listing)` when a folder has been shown.
  constructor({ id, what, onPick, onFolder }) {
    Object.assign(this, { id, what, onPick, onFolder });
    this.path = kTop;
    this.chosen = '';
    this.request = 0;
    this.crumbs = Element('ol', { class: 'share-crumbs' });
    this.state = Element('p', { class: 'hint share-state', id: `${id}-state`, 'aria-live': 'polite' });
    this.folders = Element('ul', { class: 'share-folders', 'aria-labelledby': `${id}-place` });
    this.images = Element('fieldset', { class: 'gallery share-images', 'aria-describedby': `${id}-state` });
    this.imagesLegend = Element('legend');
    this.images.append(this.imagesLegend);
    this.shown = [];
    this.images.addEventListener('change', (event) => {
      this.chosen = event.target.value;
      this.onPick(this.shown.find((image) => image.path === this.chosen));
    });
    this.element = Element('div', { class: 'share-browser' });
    const nav = Element('nav', { 'aria-label': `Shared folder of the ${what}` });
    nav.append(this.crumbs);
    this.place = Element('p', { class: 'visually-hidden', id: `${id}-place` });
    this.element.append(nav, this.place, this.folders, this.images, this.state);
  }

  // Shows the folder `path`, or the shares for kTop; with `focus`, the focus
  // goes into what is shown (`from`, a path just left, when it is listed).
  async Open(path, { focus = false, from = '' } = {}) {
    const request = ++this.request;
    this.Say('Loading…');
    let listing;
    try {
      listing = path === kTop ? { folders: await ListShares(), images: [], more: false } : await ListFolder(path);
    } catch (error) {
      if (request !== this.request) return;
      if (error.status === 404 && path !== kTop) {
        // Gone since it was listed: back to the start, saying why.
        await this.Open(kTop, { focus });
        this.Say(`${error.message} The shared folders are shown instead.`);
        return;
      }
      this.Render(path, { folders: [], images: [], more: false });
      this.Say(error.message);
      return;
    }
    if (request !== this.request) return;
    this.Render(path, listing);
    if (path === kTop && listing.folders.length === 1 && !from) {
      // One share only: it is what there is to browse.
      await this.Open(listing.folders[0].path, { focus });
      return;
    }
    this.Say(this.Summary(path, listing));
    if (focus) this.FocusIn(from);
    this.onFolder?.(path === kTop ? null : listing);
  }

  Summary(path, listing) {
    if (path === kTop) {
      return listing.folders.length ? '' : 'You may read no shared folder.';
    }
    const parts = [];
    if (!listing.folders.length && !listing.images.length) parts.push('This folder holds no folders and no images.');
    else if (!listing.images.length) parts.push('No images here: open a folder.');
    if (listing.more) parts.push('Only the first thousand entries are shown: type the path of any other below.');
    return parts.join(' ');
  }

  Say(text) {
    this.state.textContent = text;
  }

  Render(path, listing) {
    this.path = path;
    const steps = Steps(path);
    this.crumbs.replaceChildren(...steps.map(([text, target], index) => {
      const item = Element('li');
      const button = Element('button', { type: 'button', class: 'share-crumb' }, text);
      if (index === steps.length - 1) button.setAttribute('aria-current', 'location');
      button.addEventListener('click', () => this.Open(target, { focus: true, from: this.path ?? '' }));
      item.append(button);
      return item;
    }));
    const where = steps.at(-1)[0];
    this.place.textContent = path === kTop ? 'Shared folders' : `Folders in ${where}`;
    this.folders.replaceChildren(...listing.folders.map((folder) => this.FolderItem(folder)));
    this.folders.hidden = listing.folders.length === 0;
    this.images.querySelectorAll('.thumb').forEach((thumb) => thumb.remove());
    this.imagesLegend.textContent = `Images in ${where}`;
    this.shown = listing.images;
    for (const image of listing.images) this.images.append(this.ImageItem(image));
    this.images.hidden = listing.images.length === 0;
  }

  FolderItem(folder) {
    const item = Element('li');
    const button = Element('button', { type: 'button', class: 'share-folder', 'data-path': folder.path }, folder.name);
    button.addEventListener('click', () => this.Open(folder.path, { focus: true }));
    item.append(button);
    return item;
  }

  ImageItem(image) {
    const label = Element('label', { class: 'thumb' });
    const input = Element('input', {
      type: 'radio', name: `${this.id}-image`, value: image.path, class: 'visually-hidden',
    });
    input.checked = image.path === this.chosen;
    const picture = Element('img', {
      src: ShareThumbnailUrl(image.path, image.version), alt: image.name, loading: 'lazy', decoding: 'async',
    });
    // The picture's alt text names the radio button; the caption repeats it for the eye.
    const caption = Element('span', { class: 'thumb-caption', 'aria-hidden': 'true' }, image.name);
    // A file with an image's name that is none: said in place of its picture.
    picture.addEventListener('error', () => {
      picture.replaceWith(Element('span', { class: 'share-no-preview' }, `${image.name}: no preview`));
      label.dataset.unusable = 'true';
    });
    label.append(input, picture, caption);
    return label;
  }

  // `from`, a folder below the one shown, is left by way of one of its entries.
  FocusIn(from) {
    const back = [...this.folders.querySelectorAll('button')]
      .find((button) => from === button.dataset.path || from.startsWith(`${button.dataset.path}/`));
    const target = back
      ?? this.folders.querySelector('button')
      ?? this.images.querySelector('input:checked')
      ?? this.images.querySelector('input')
      ?? this.crumbs.querySelector('[aria-current]');
    target.focus();
  }

  // Marks the image at `path` as chosen when it is shown (none for '').
  Select(path) {
    this.chosen = path;
    for (const input of this.images.querySelectorAll('input')) input.checked = input.value === path;
  }
}
