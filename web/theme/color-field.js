// The background colour: a colour picker and the colour's code as text side
// by side, each following the other. The code is what is sent, as typed, and
// is checked as the login settings check it.

import { Element } from '../assets/dom.js';
import { ExpandColor } from '../assets/login-view.js';
import { CheckColor, IsColorCode } from './field-checks.js';
import { FieldError } from './field-error.js';

export class ColorField {
  constructor(container) {
    this.picker = Element('input', { type: 'color', id: 'background-color', value: '#ffffff' });
    this.code = Element('input', {
      type: 'text', id: 'background-color-code', class: 'color-code', maxlength: '7',
      autocomplete: 'off', spellcheck: 'false', 'aria-describedby': 'background-color-hint background-color-error',
    });
    const slot = Element('p', { class: 'field-error', id: 'background-color-error' });
    this.error = new FieldError(this.code, slot);
    this.picker.addEventListener('input', () => {
      this.code.value = this.picker.value;
      this.error.Clear();
    });
    this.code.addEventListener('input', () => {
      if (IsColorCode(this.code.value)) this.picker.value = ExpandColor(this.code.value);
    });
    this.code.addEventListener('change', () => this.Check({ focus: false }));
    container.append(
      Element('label', { for: this.picker.id }, 'Colour'), this.picker,
      Element('label', { for: this.code.id }, 'Colour code'), this.code,
      Element('span', { class: 'hint', id: 'background-color-hint' }, '#rgb or #rrggbb'), slot);
  }

  Fill(stored) {
    this.code.value = stored;
    this.picker.value = ExpandColor(stored) ?? '#ffffff';
    this.error.Clear();
  }

  // The code as it will be sent.
  Code() {
    return this.code.value;
  }

  // The colour to draw: the code while it is one, else the picker's.
  Color() {
    return IsColorCode(this.code.value) ? this.code.value : this.picker.value;
  }

  // True when the code is good; otherwise says why beside it.
  Check({ focus = true } = {}) {
    const fault = CheckColor(this.code.value);
    if (fault) this.error.Show(fault, { focus });
    else this.error.Clear();
    return !fault;
  }
}
