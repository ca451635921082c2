// Renders a login settings object (as the login API's get answers it) into a
// container: the login page draws itself with it, and the theme page's preview
// draws the same scene from the settings that are not applied yet.

export const kDefaultTitle = 'Welcome to VEXO';

// The weather values this system writes, and the one that shows the weather area.
export const kWeatherShown = 'display';
export const kWeatherChoices = [
  { value: 'display', label: 'Show' },
  { value: 'none', label: 'Hide' },
];

export const kLogoPositions = ['left', 'center', 'right'];
export const kBackgroundPositions = ['center', 'fill', 'fit', 'stretch', 'tile'];

// The settings of an appliance that nobody has customised, as the login get
// answers them.
export const kDefaultSettings = {
  login_title: '',
  weather_info: kWeatherShown,
  login_style: 'light',
  enable_logo_customize: false,
  logo_position: 'center',
  logo_seq: 0,
  enable_background_customize: false,
  only_background_color: false,
  background_position: 'center',
  background_color: '#FFFFFF',
  background_seq: 0,
};

// How each stored background position maps to CSS.
const kBackgroundCss = {
  center: { size: 'auto', repeat: 'no-repeat', position: 'center center' },
  fill: { size: 'cover', repeat: 'no-repeat', position: 'center center' },
  fit: { size: 'contain', repeat: 'no-repeat', position: 'center center' },
  stretch: { size: '100% 100%', repeat: 'no-repeat', position: 'center center' },
  tile: { size: 'auto', repeat: 'repeat', position: 'left top' },
};

const kColorPattern = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

// Fills in what a partial or odd answer leaves out, so that rendering never
// depends on the server having sent every member.
export function NormalizeSettings(raw) {
  const settings = { ...kDefaultSettings };
  for (const key of Object.keys(kDefaultSettings)) {
    if (raw && typeof raw[key] === typeof kDefaultSettings[key]) settings[key] = raw[key];
  }
  return settings;
}

export function IsDarkStyle(style) {
  return String(style).toLowerCase() === 'dark';
}

export function IsWeatherShown(value) {
  return String(value).trim().toLowerCase() === kWeatherShown;
}

function Choose(value, allowed, fallback) {
  const word = String(value).toLowerCase();
  return allowed.includes(word) ? word : fallback;
}

export function LogoPosition(value) {
  return Choose(value, kLogoPositions, 'center');
}

export function BackgroundPosition(value) {
  return Choose(value, kBackgroundPositions, 'center');
}

export function BackgroundCss(position) {
  return kBackgroundCss[BackgroundPosition(position)];
}

// The colour as #rrggbb, or null when it is not a colour this system writes.
export function ExpandColor(value) {
  const text = String(value).trim();
  if (!kColorPattern.test(text)) return null;
  if (text.length === 7) return text.toLowerCase();
  return ('#' + [...text.slice(1)].map((c) => c + c).join('')).toLowerCase();
}

const kDefaultMark = `
  <svg viewBox="0 0 32 32" aria-hidden="true" focusable="false">
    <rect x="2" y="2" width="28" height="28" rx="8" fill="currentColor" opacity=".14"/>
    <path d="M9 10l7 13 7-13" fill="none" stroke="currentColor" stroke-width="2.6"
          stroke-linecap="round" stroke-linejoin="round"/>
  </svg>
  <span>VEXO</span>`;

const kWeatherIcon = `
  <svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">
    <circle cx="9" cy="9" r="3.2" fill="none" stroke="currentColor" stroke-width="1.6"/>
    <path d="M9 2.5v1.6M9 13.9v1.6M2.5 9h1.6M13.9 9h1.6M4.4 4.4l1.1 1.1M12.5 12.5l1.1 1.1M4.4 13.6l1.1-1.1M12.5 5.5l1.1-1.1"
          stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>
    <path d="M10 20h8.5a3.5 3.5 0 0 0 0-7 5 5 0 0 0-9.3 1.6A2.8 2.8 0 0 0 10 20z"
          fill="currentColor" opacity=".85"/>
  </svg>`;

function BuildScene(root) {
  root.classList.add('lv');
  root.innerHTML = `
    <div class="lv-backdrop" data-part="backdrop"></div>
    <header class="lv-top" data-part="top">
      <span class="lv-mark" data-part="mark">${kDefaultMark}</span>
      <img class="lv-logo" data-part="logo" alt="Logo" hidden>
    </header>
    <main class="lv-main">
      <section class="lv-card">
        <h1 class="lv-title" data-part="title"></h1>
        <div class="lv-slot" data-part="slot"></div>
      </section>
    </main>
    <footer class="lv-foot">
      <div class="lv-weather" data-part="weather" hidden>
        ${kWeatherIcon}
        <span class="lv-weather-text"><strong data-part="today"></strong>
          <span>Weather</span></span>
      </div>
    </footer>`;
  const title = root.querySelector('[data-part="title"]');
  title.id = `lv-title-${Math.random().toString(36).slice(2, 9)}`;
  root.querySelector('.lv-card').setAttribute('aria-labelledby', title.id);
  const logo = root.querySelector('[data-part="logo"]');
  logo.addEventListener('error', () => ShowLogo(root, false));
  logo.addEventListener('load', () => ShowLogo(root, root.dataset.logo === 'custom'));
}

function Part(root, name) {
  return root.querySelector(`[data-part="${name}"]`);
}

// The custom logo replaces the built-in mark only once it has loaded, so a
// missing image never leaves an empty space where the logo belongs.
function ShowLogo(root, custom) {
  const logo = Part(root, 'logo');
  const loaded = logo.complete && logo.naturalWidth > 0;
  const show = custom && loaded;
  logo.hidden = !show;
  Part(root, 'mark').hidden = show;
}

function RenderLogo(root, settings, logoUrl) {
  const custom = settings.enable_logo_customize && Boolean(logoUrl);
  Part(root, 'top').dataset.position = settings.enable_logo_customize
    ? LogoPosition(settings.logo_position) : 'left';
  root.dataset.logo = custom ? 'custom' : 'default';
  const logo = Part(root, 'logo');
  if (custom && logo.getAttribute('src') !== logoUrl) logo.setAttribute('src', logoUrl);
  if (!custom) logo.removeAttribute('src');
  ShowLogo(root, custom);
}

// `url` as a CSS url(): it is already encoded (encoding it again would turn
// its "%2F" into "%252F"), so only what would end the CSS string is escaped.
function CssUrl(url) {
  const escaped = url.replace(/["\\\n\r\f]/g, (char) => `\\${char.charCodeAt(0).toString(16)} `);
  return `url("${escaped}")`;
}

function RenderBackground(root, settings, backgroundUrl, drawSize) {
  const backdrop = Part(root, 'backdrop');
  const custom = settings.enable_background_customize;
  backdrop.dataset.kind = custom ? 'custom' : 'default';
  backdrop.style.cssText = '';
  if (!custom) return;
  backdrop.style.backgroundColor = ExpandColor(settings.background_color) ?? '#ffffff';
  if (settings.only_background_color || !backgroundUrl) {
    backdrop.style.backgroundImage = 'none';
    return;
  }
  const css = BackgroundCss(settings.background_position);
  backdrop.style.backgroundImage = CssUrl(backgroundUrl);
  // A high-resolution version drawn at its natural size would be too large.
  const size = css.size === 'auto' && drawSize ? `${drawSize.width}px ${drawSize.height}px` : css.size;
  backdrop.style.backgroundSize = size;
  backdrop.style.backgroundRepeat = css.repeat;
  backdrop.style.backgroundPosition = css.position;
}

function RenderWeather(root, settings) {
  const weather = Part(root, 'weather');
  weather.hidden = !IsWeatherShown(settings.weather_info);
  // The date, not the time: a placeholder that never goes stale while shown.
  Part(root, 'today').textContent = new Date().toLocaleDateString([], {
    weekday: 'short', day: 'numeric', month: 'short',
  });
}

// Draws `raw` into `root`. `images.logoUrl` and `images.backgroundUrl` are the
// image addresses to show when the matching switch is on; a missing address
// shows the built-in logo or the colour alone. `images.backgroundDrawSize`
// ({ width, height } in CSS pixels), when given, is the size at which the
// positions that keep an image's own size draw it. Returns the element that
// holds the sign-in form (or whatever the caller puts under the title).
export function RenderLoginView(root, raw, images = {}) {
  if (!root.classList.contains('lv')) BuildScene(root);
  const settings = NormalizeSettings(raw);
  root.dataset.style = IsDarkStyle(settings.login_style) ? 'dark' : 'light';
  const title = settings.login_title.trim();
  Part(root, 'title').textContent = title || kDefaultTitle;
  RenderLogo(root, settings, images.logoUrl);
  RenderBackground(root, settings, images.backgroundUrl, images.backgroundDrawSize);
  RenderWeather(root, settings);
  return Part(root, 'slot');
}
