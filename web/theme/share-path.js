// The image source "shared folder" of a picker: the path of an image inside a
// share, typed, with the demo share's images offered. It is the one place
// that knows how such an image is chosen, so that a folder browser can take
// its place with the same members.

import { Element } from '../assets/dom.js';
import { CheckSharePath, SplitSharePath } from './field-checks.js';
import { FieldError } from './field-error.js';

// The demo share's images: there is no call that lists a share, so these are
// only suggestions and any path can be typed.
const kSuggestions = ['/Public/sea.jpg', '/Public/sunset.png', '/Public/city.jpg'];

export class SharePath {
  // `kind` is "logo" or "background"; `onChange` runs on every edit.
  constructor(kind, onChange) {
    this.kind = kind;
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
      onChange();
    });
    const list = Element('datalist', { id: id('suggestions') });
    for (const path of kSuggestions) list.append(Element('option', { value: path }));
    this.element.append(Element('label', { for: this.input.id }, 'Path in a shared folder'),
      this.input, list,
      Element('p', { class: 'hint', id: id('hint') },
        'The image is added to the history when you apply. The preview cannot show it before.'),
      slot);
  }

  Path() {
    return this.input.value.trim();
  }

  Clear() {
    this.input.value = '';
    this.error.Clear();
  }

  // '' when the path can be sent, else why not.
  Fault() {
    return CheckSharePath(this.Path(), this.kind);
  }

  // Why the server could not install the image at the path: it does not say
  // whether the share, the file or the right to read it is missing, or the
  // file is no image.
  FailureCause() {
    const { share, file } = SplitSharePath(this.Path());
    return `${share} has no image ${file} that you may read.`;
  }

  // The address the preview shows: none until the image is in the history.
  PreviewUrl() {
    return null;
  }
}
