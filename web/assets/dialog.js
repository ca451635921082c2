// Modal dialogs built from code: a heading, a sentence and a form, taken out
// of the page once closed; and the yes-or-no question built on them.

import { Element } from './dom.js';

let dialogCount = 0;

// A new dialog in the page, not yet shown. Returns { dialog, form }; the form
// closes the dialog when submitted, with the pressed button's value as the
// dialog's returnValue.
export function BuildDialog(title, text) {
  const id = `dialog-${++dialogCount}`;
  const dialog = Element('dialog', {
    class: 'dialog', 'aria-labelledby': `${id}-title`, 'aria-describedby': `${id}-text`,
  });
  const form = Element('form', { method: 'dialog', class: 'dialog-form', novalidate: '' });
  form.append(Element('h2', { id: `${id}-title` }, title), Element('p', { id: `${id}-text` }, text));
  dialog.append(form);
  dialog.addEventListener('close', () => dialog.remove());
  document.body.append(dialog);
  return { dialog, form };
}

export function DialogActions(...buttons) {
  const actions = Element('div', { class: 'actions' });
  actions.append(...buttons);
  return actions;
}

// Asks before something that cannot be undone. Resolves to true for
// `confirmLabel`, false for Cancel or Escape; Cancel has the focus first.
export function Confirm({ title, text, confirmLabel }) {
  const { dialog, form } = BuildDialog(title, text);
  const yes = Element('button', { type: 'submit', class: 'button', value: 'yes' }, confirmLabel);
  const no = Element('button', { type: 'submit', class: 'button button--quiet', value: 'no' }, 'Cancel');
  form.append(DialogActions(yes, no));
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'yes'));
    dialog.showModal();
    no.focus();
  });
}
