// An error shown beside the control it is about: the text in the control's
// error line, which the control's aria-describedby names, and the control
// marked invalid until the error is cleared.

export class FieldError {
  // `control` is what gets the focus and the invalid mark; `slot` the element
  // that shows the text.
  constructor(control, slot) {
    this.control = control;
    this.slot = slot;
  }

  Show(text, { focus = true } = {}) {
    this.slot.textContent = text;
    if (this.control.matches('input')) this.control.setAttribute('aria-invalid', 'true');
    if (focus) {
      this.control.scrollIntoView({ block: 'center' });
      this.control.focus({ preventScroll: true });
    }
  }

  Clear() {
    this.slot.textContent = '';
    this.control.removeAttribute('aria-invalid');
  }
}
