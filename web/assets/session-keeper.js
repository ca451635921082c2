// The signed-in session of a page: its CSRF token, and when the server says
// that the session has ended, a dialog that signs the person in again on the
// page, so that what they were doing goes on with nothing lost.

import { SignIn } from './api.js';
import { BuildDialog, DialogActions } from './dialog.js';
import { Element } from './dom.js';

function Field(id, label, attributes) {
  const field = Element('div', { class: 'field' });
  const input = Element('input', { id, ...attributes });
  field.append(Element('label', { for: id }, label), input);
  return { field, input };
}

export class SessionKeeper {
  // `session` as GetSession answers it. With `requireAdmin` only an
  // administrator's sign-in counts. `onChange` gets each new session.
  constructor(session, { requireAdmin = false, onChange = () => {} } = {}) {
    this.session = session;
    this.requireAdmin = requireAdmin;
    this.onChange = onChange;
    this.renewing = null;
  }

  Token() {
    return this.session.csrf_token;
  }

  // Shows the sign-in dialog with `why` as its sentence. Resolves to true once
  // signed in again, false when the person cancels. Callers that ask at the
  // same time share one dialog.
  Renew(why) {
    this.renewing ??= this.AskToSignIn(why).finally(() => { this.renewing = null; });
    return this.renewing;
  }

  AskToSignIn(why) {
    const { dialog, form } = BuildDialog('Sign in again', why);
    const name = Field('renew-username', 'User name', {
      type: 'text', autocomplete: 'username', autocapitalize: 'none', spellcheck: 'false',
    });
    const password = Field('renew-password', 'Password', { type: 'password', autocomplete: 'current-password' });
    name.input.value = this.session.username ?? '';
    const message = Element('p', { class: 'message', role: 'alert', 'data-tone': 'error' });
    const submit = Element('button', { type: 'submit', class: 'button' }, 'Sign in');
    const cancel = Element('button', { type: 'button', class: 'button button--quiet' }, 'Cancel');
    form.append(name.field, password.field, message, DialogActions(submit, cancel));
    return new Promise((resolve) => {
      cancel.addEventListener('click', () => dialog.close());
      dialog.addEventListener('close', () => resolve(dialog.returnValue === 'signed-in'));
      form.addEventListener('submit', async (event) => {
        event.preventDefault();
        submit.disabled = true;
        message.textContent = await this.TrySignIn(name.input.value.trim(), password.input.value);
        submit.disabled = false;
        if (!message.textContent) dialog.close('signed-in');
        else password.input.select();
      });
      dialog.showModal();
      (name.input.value ? password.input : name.input).focus();
    });
  }

  // '' when signed in, else what went wrong.
  async TrySignIn(username, password) {
    if (!username || !password) return 'Enter your user name and your password.';
    try {
      const session = await SignIn(username, password);
      if (this.requireAdmin && !session.is_admin) {
        return `${session.username} is not an administrator: sign in as one to go on.`;
      }
      this.session = session;
      this.onChange(session);
      return '';
    } catch (error) {
      return error.message;
    }
  }
}
