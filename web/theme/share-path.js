// The image source "shared folder" of a picker: an image chosen in a browser
// of the shares that the user may read, or its path typed. It is the one
// place that knows how such an image is chosen; the path in the field is
// what Apply sends, whichever way it got there.

import { Element } from '../assets/dom.js';
import { CheckSharePath } from './field-checks.js';
import { FieldError } from './field-error.js';
import { ShareImageUrl } from './share-api.js';
import { ShareBrowser } from './share-browser.js';
import { ShareFailureCause } from './share-failure.js';

export class SharePath {
  // `kind` is "logo" or "background"; `onChange` runs on every edit.
  constructor(kind, onChange) {
    this.kind = kind;
    this.picked = null;  // the image chosen in the browser, as its listing gave it
    const id = (part) => `${kind}-share-${part}`;
    this.element = Element('div', { class: 'source-panel field', 'data-source': 'fromNQ' });
    this.input = Element('input', {
      type: 'text', id: id('path'), list: id('suggestions'), placeholder: '/Public/sea.jpg',
      autocomplete: 'off', spellcheck: 'false', 'aria-describedby': `${id('hint')} ${id('error')}`,
    });
    const slot = Element('p', { class: 'field-error', id: id('error') });
    this.error = new FieldError(this.input, slot);
    this.input.addEventListener('input', () => {
      this.error.Clear();
      this.browser.Select(this.Path());
      onChange();
    });
    // The images of the folder shown are offered to the typing too.
    this.suggestions = Element('datalist', { id: id('suggestions') });
    this.browser = new ShareBrowser({
      id: id('browser'),
      what: kind,
      onPick: (image) => {
        this.input.value = image.path;
        this.picked = image;
        this.error.Clear();
        onChange();
      },
      onFolder: (listing) => {
        this.suggestions.replaceChildren(
          ...(listing?.images ?? []).map((image) => Element('option', { value: image.path })));
      },
    });
    this.element.append(this.browser.element,
      Element('label', { for: this.input.id }, 'Path in a shared folder'),
      this.input, this.suggestions,
      Element('p', { class: 'hint', id: id('hint') },
        'Choose an image above or type its path. It is added to the history when you apply.'),
      slot);
  }

  // The panel is shown: the browser lists the shares the first time, so that
  // a page whose pickers never show it asks the server for nothing.
  Shown() {
    this.opened ??= this.browser.Open(null);
  }

  Path() {
    return this.input.value.trim();
  }

  Clear() {
    this.input.value = '';
    this.picked = null;
    this.browser.Select('');
    this.error.Clear();
  }

  // '' when the path can be sent, else why not.
  Fault() {
    return CheckSharePath(this.Path(), this.kind);
  }

  // Why the server could not install the image at the path, once the share
  // browser has said what is there.
  FailureCause() {
    return ShareFailureCause(this.Path());
  }

  // The image chosen in the browser, before Apply; a typed path shows once
  // applied, since nothing says yet that it names an image.
  PreviewUrl() {
    const path = this.Path();
    return path && path === this.picked?.path ? ShareImageUrl(path, this.picked.version) : null;
  }
}
