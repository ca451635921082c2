// The controls of the theme page and the settings they stand for: fills them
// from the stored settings, a section at a time or all at once, and reads
// them back as a settings object for the preview and as the parameters of
// one `set` request.

import {
  BackgroundPosition, IsDarkStyle, IsWeatherShown, kBackgroundPositions,
  kLogoPositions, kWeatherChoices, kWeatherShown, LogoPosition,
} from '../assets/login-view.js';
import { RadioLabel } from '../assets/dom.js';
import { ColorField } from './color-field.js';
import { CheckTitle } from './field-checks.js';
import { FieldError } from './field-error.js';

// The sections of the page, in the order in which the server applies them.
export const kSections = ['title', 'style', 'logo', 'background'];

const kLogoPositionLabels = { left: 'Left', center: 'Center', right: 'Right' };
const kBackgroundPositionLabels = {
  center: ['Center', 'natural size, centred'],
  fill: ['Fill', 'covers the page, may crop'],
  fit: ['Fit', 'whole image, colour around it'],
  stretch: ['Stretch', 'to the page size'],
  tile: ['Tile', 'repeated from the top left'],
};

function RadioRow(container, name, entries) {
  for (const [value, text, hint] of entries) container.append(RadioLabel(name, value, text, hint));
}

function Check(form, name, value) {
  for (const input of form.elements[name]) input.checked = input.value === value;
}

function Checked(form, name, fallback) {
  return [...form.elements[name]].find((input) => input.checked)?.value ?? fallback;
}

// Every parameter of `set` for `settings`. All of them always go: the server
// takes a switch that is left out as off.
export function SettingsToParams(settings) {
  return {
    login_title: settings.login_title,
    weather_info: settings.weather_info,
    login_style: settings.login_style,
    enable_logo_customize: settings.enable_logo_customize,
    logo_position: settings.logo_position,
    enable_background_customize: settings.enable_background_customize,
    only_background_color: settings.only_background_color,
    background_position: settings.background_position,
    background_color: settings.background_color,
  };
}

export class SettingsForm {
  constructor(form) {
    this.form = form;
    RadioRow(form.querySelector('#weather-choices'), 'weather_info',
      kWeatherChoices.map(({ value, label }) => [value, label]));
    RadioRow(form.querySelector('#logo-positions'), 'logo_position',
      kLogoPositions.map((value) => [value, kLogoPositionLabels[value]]));
    RadioRow(form.querySelector('#background-positions'), 'background_position',
      kBackgroundPositions.map((value) => [value, ...kBackgroundPositionLabels[value]]));
    this.color = new ColorField(form.querySelector('#background-color-field'));
    this.titleError = new FieldError(form.elements.login_title, form.querySelector('#login-title-error'));
    form.elements.login_title.addEventListener('input', () => this.titleError.Clear());
    form.addEventListener('input', () => this.UpdateState());
    form.addEventListener('change', () => this.UpdateState());
  }

  // Fills the controls of `sections` from the stored `settings`; the others
  // keep what they show.
  Fill(settings, sections = kSections) {
    const { elements } = this.form;
    if (sections.includes('title')) {
      elements.login_title.value = settings.login_title ?? '';
      this.titleError.Clear();
      Check(this.form, 'weather_info', IsWeatherShown(settings.weather_info) ? kWeatherShown : 'none');
    }
    if (sections.includes('style')) {
      Check(this.form, 'login_style', IsDarkStyle(settings.login_style) ? 'dark' : 'light');
    }
    if (sections.includes('logo')) {
      elements.enable_logo_customize.checked = Boolean(settings.enable_logo_customize);
      Check(this.form, 'logo_position', LogoPosition(settings.logo_position));
    }
    if (sections.includes('background')) {
      elements.enable_background_customize.checked = Boolean(settings.enable_background_customize);
      elements.only_background_color.checked = Boolean(settings.only_background_color);
      this.color.Fill(settings.background_color ?? '#FFFFFF');
      Check(this.form, 'background_position', BackgroundPosition(settings.background_position));
    }
    this.UpdateState();
  }

  // Greys out what the switches make meaningless.
  UpdateState() {
    const { elements } = this.form;
    const background = elements.enable_background_customize.checked;
    this.form.querySelector('#logo-details').disabled = !elements.enable_logo_customize.checked;
    this.form.querySelector('#background-details').disabled = !background;
    this.form.querySelector('#background-image-details').disabled =
      !background || elements.only_background_color.checked;
  }

  // The settings as the login API's get would report them once applied; the
  // colour is the one to draw while its code is being typed.
  Settings() {
    const { elements } = this.form;
    return {
      login_title: elements.login_title.value,
      weather_info: Checked(this.form, 'weather_info', kWeatherShown),
      login_style: Checked(this.form, 'login_style', 'light'),
      enable_logo_customize: elements.enable_logo_customize.checked,
      logo_position: Checked(this.form, 'logo_position', 'center'),
      enable_background_customize: elements.enable_background_customize.checked,
      only_background_color: elements.only_background_color.checked,
      background_position: Checked(this.form, 'background_position', 'center'),
      background_color: this.color.Color(),
    };
  }

  // The parameters of `set`. An image choice goes with them only when its
  // switch is on and the image is used.
  Params(logoChoice, backgroundChoice) {
    const params = { ...SettingsToParams(this.Settings()), background_color: this.color.Code() };
    if (this.LogoUsed() && logoChoice) {
      params.logo_type = logoChoice.type;
      params.logo_path = logoChoice.path;
    }
    if (this.BackgroundImageUsed() && backgroundChoice) {
      params.background_type = backgroundChoice.type;
      params.background_path = backgroundChoice.path;
    }
    return params;
  }

  // Checks the typed values and shows the first fault beside its field.
  // True when all of them can be sent.
  CheckFields() {
    const titleFault = CheckTitle(this.form.elements.login_title.value);
    if (titleFault) {
      this.titleError.Show(titleFault);
      return false;
    }
    return this.color.Check();
  }

  LogoUsed() {
    return this.form.elements.enable_logo_customize.checked;
  }

  BackgroundImageUsed() {
    const { elements } = this.form;
    return elements.enable_background_customize.checked && !elements.only_background_color.checked;
  }
}
