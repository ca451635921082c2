// How well the logo, the one thing the login page draws straight on its
// background, stands out from the colour or the image under it, measured on
// the preview as WCAG contrast. Below 3:1 the page warns, suggests the other
// style when that one draws the built-in logo clearly, and rings the logo in
// the preview.

import { ContrastRatio, Luminance, ParseRgb, RatioText } from '../assets/contrast.js';
import { BackgroundPosition } from '../assets/login-view.js';

const kMinimumContrast = 3;
// The share of the pixels under the logo that may contrast less than the
// figure reported: a few stray pixels do not make a logo unreadable.
const kPercentile = 0.1;

const images = new Map();

function CachedImage(url) {
  if (!images.has(url)) {
    images.set(url, new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => resolve(null);
      image.src = url;
    }));
  }
  return images.get(url);
}

function BackdropUrl(backdrop) {
  return /url\("(.*)"\)/.exec(getComputedStyle(backdrop).backgroundImage)?.[1] ?? '';
}

// The image where the login view places it, on a canvas of the scene's size.
function DrawImage(context, image, position, width, height) {
  const w = image.naturalWidth;
  const h = image.naturalHeight;
  const place = (scale) => {
    const dw = w * scale;
    const dh = h * scale;
    context.drawImage(image, (width - dw) / 2, (height - dh) / 2, dw, dh);
  };
  switch (BackgroundPosition(position)) {
    case 'fill': return place(Math.max(width / w, height / h));
    case 'fit': return place(Math.min(width / w, height / h));
    case 'stretch': return context.drawImage(image, 0, 0, width, height);
    case 'tile':
      context.fillStyle = context.createPattern(image, 'repeat');
      return context.fillRect(0, 0, width, height);
    default: return place(1);
  }
}

// The luminance of each pixel of `rect` of the scene's backdrop.
function BackdropLuminances(scene, rect, image, position) {
  const width = scene.offsetWidth;
  const height = scene.offsetHeight;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const backdrop = scene.querySelector('[data-part="backdrop"]');
  context.fillStyle = getComputedStyle(backdrop).backgroundColor;
  context.fillRect(0, 0, width, height);
  if (image) DrawImage(context, image, position, width, height);
  const { data } = context.getImageData(rect.x, rect.y, Math.max(1, rect.width), Math.max(1, rect.height));
  const luminances = [];
  for (let i = 0; i < data.length; i += 4) luminances.push(Luminance([data[i], data[i + 1], data[i + 2]]));
  return luminances;
}

// The mean luminance of the logo image's opaque pixels.
function LogoLuminance(logo) {
  const canvas = new OffscreenCanvas(Math.max(1, logo.naturalWidth), Math.max(1, logo.naturalHeight));
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(logo, 0, 0);
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  let sum = 0;
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] < 128) continue;
    sum += Luminance([data[i], data[i + 1], data[i + 2]]);
    count++;
  }
  return count ? sum / count : null;
}

// The element drawn on the background: the custom logo once shown, else the mark.
function DrawnLogo(scene) {
  const logo = scene.querySelector('[data-part="logo"]');
  return logo.hidden ? scene.querySelector('[data-part="mark"]') : logo;
}

// Its box in the scene's own pixels (the preview scales the scene down).
function SceneRect(scene, element) {
  const sceneBox = scene.getBoundingClientRect();
  const scale = sceneBox.width / scene.offsetWidth || 1;
  const box = element.getBoundingClientRect();
  return {
    x: Math.round((box.left - sceneBox.left) / scale),
    y: Math.round((box.top - sceneBox.top) / scale),
    width: Math.round(box.width / scale),
    height: Math.round(box.height / scale),
  };
}

// The contrast that all but the lowest tenth of the pixels under the logo
// reach, with its colours as they are drawn now.
function MeasureNow(scene, image, position) {
  const drawn = DrawnLogo(scene);
  const luminances = BackdropLuminances(scene, SceneRect(scene, drawn), image, position);
  const foregrounds = drawn.matches('img')
    ? [LogoLuminance(drawn)]
    : [drawn, drawn.querySelector('svg')].map((node) => Luminance(ParseRgb(getComputedStyle(node).color)));
  let lowest = Infinity;
  for (const foreground of foregrounds) {
    if (foreground === null) continue;
    const ratios = luminances.map((under) => ContrastRatio(foreground, under)).sort((a, b) => a - b);
    lowest = Math.min(lowest, ratios[Math.floor(ratios.length * kPercentile)]);
  }
  return Number.isFinite(lowest) ? lowest : 21;
}

// The same under the other style, set only for the time of the measurement,
// so that it is never painted.
function MeasureInStyle(scene, style, image, position) {
  const current = scene.dataset.style;
  scene.dataset.style = style;
  try {
    return MeasureNow(scene, image, position);
  } finally {
    scene.dataset.style = current;
  }
}

export class Legibility {
  // `scene` is the preview; `box`, `text` and `fix` show the warning;
  // `onUseStyle(style)` switches the form to the suggested style.
  constructor({ scene, box, text, fix, onUseStyle }) {
    Object.assign(this, { scene, box, text, fix });
    this.run = 0;
    fix.addEventListener('click', () => onUseStyle(fix.dataset.style));
  }

  // Measures the preview as it is drawn for `settings`; a newer call wins.
  async Update(settings) {
    const run = ++this.run;
    const url = BackdropUrl(this.scene.querySelector('[data-part="backdrop"]'));
    const image = url ? await CachedImage(url) : null;
    if (run !== this.run) return;
    const ratio = MeasureNow(this.scene, image, settings.background_position);
    const drawn = DrawnLogo(this.scene);
    this.scene.querySelectorAll('[data-low-contrast]').forEach((node) => node.removeAttribute('data-low-contrast'));
    this.box.hidden = ratio >= kMinimumContrast;
    this.box.dataset.ratio = ratio.toFixed(2);
    if (this.box.hidden) return;
    drawn.dataset.lowContrast = '';
    this.Warn(drawn, ratio, image, settings.background_position);
  }

  Warn(drawn, ratio, image, position) {
    const measured = `its contrast is ${RatioText(ratio)}, and at least ${kMinimumContrast}:1 is needed.`;
    if (drawn.matches('img')) {
      this.text.textContent = `The logo is hard to see on this background: ${measured} Choose another background colour or image, or a logo that stands out from it.`;
      this.fix.hidden = true;
      return;
    }
    const other = this.scene.dataset.style === 'dark' ? 'light' : 'dark';
    const otherRatio = MeasureInStyle(this.scene, other, image, position);
    const intro = `The built-in logo is hard to see on this background: ${measured}`;
    if (otherRatio < kMinimumContrast) {
      this.text.textContent = `${intro} Neither style draws it clearly here: choose another background colour or image.`;
      this.fix.hidden = true;
      return;
    }
    this.text.textContent = `${intro} The ${other} style draws it at ${RatioText(otherRatio)}.`;
    this.fix.textContent = `Use the ${other} style`;
    this.fix.dataset.style = other;
    this.fix.hidden = false;
  }
}
