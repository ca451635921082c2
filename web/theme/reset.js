// Reset: a button in each section and one for everything. Each asks first,
// then sends one `set` that holds the appliance's defaults for its sections
// and the stored values for the others, so nothing else changes.

import { Confirm } from '../assets/dialog.js';
import { Element } from '../assets/dom.js';
import { kDefaultSettings, NormalizeSettings } from '../assets/login-view.js';
import { kSections, SettingsToParams } from './settings-form.js';

const kSectionKeys = {
  title: ['login_title', 'weather_info'],
  style: ['login_style'],
  logo: ['enable_logo_customize', 'logo_position'],
  background: ['enable_background_customize', 'only_background_color', 'background_position', 'background_color'],
};

const kKept = 'It is applied at once; your other changes stay in the form.';

const kResets = {
  title: {
    button: 'Reset title and weather', question: 'Reset the title and the weather?',
    text: `The login page shows the default heading and the weather again. ${kKept}`,
    done: 'Title and weather reset to the defaults.',
  },
  style: {
    button: 'Reset style', question: 'Reset the style?',
    text: `The login page uses the light style again. ${kKept}`,
    done: 'Style reset to the default.',
  },
  logo: {
    button: 'Reset logo', question: 'Reset the logo?',
    text: `The login page shows the built-in logo again. ${kKept}`,
    done: 'Logo reset to the default.',
  },
  background: {
    button: 'Reset background', question: 'Reset the background?',
    text: `The login page shows the default background again, and the background colour becomes white. ${kKept}`,
    done: 'Background reset to the default.',
  },
  all: {
    question: 'Reset everything?',
    text: "Every setting of the login page goes back to the appliance's defaults. It is applied at once, and the changes not yet applied are discarded.",
    done: "Everything reset to the appliance's defaults.",
  },
};

// The parameters of the `set` that resets `sections` of `stored`.
function ResetParams(stored, sections) {
  const settings = NormalizeSettings(stored);
  for (const section of sections) {
    for (const key of kSectionKeys[section]) settings[key] = kDefaultSettings[key];
  }
  return SettingsToParams(settings);
}

// Adds the buttons. `reset(sections, params, done)` sends the reset once it
// is confirmed; `stored()` gives the stored settings.
export function WireResets({ form, allButton, stored, reset }) {
  const ask = async (sections, words) => {
    const yes = await Confirm({ title: words.question, text: words.text, confirmLabel: 'Reset' });
    if (yes) await reset(sections, ResetParams(stored(), sections), words.done);
  };
  for (const section of kSections) {
    const panel = form.querySelector(`[data-section="${section}"]`);
    const button = Element('button', { type: 'button', class: 'button button--quiet reset' }, kResets[section].button);
    button.addEventListener('click', () => ask([section], kResets[section]));
    panel.append(button);
  }
  allButton.addEventListener('click', () => ask(kSections, kResets.all));
}
