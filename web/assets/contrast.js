// Contrast as the Web Content Accessibility Guidelines measure it: the
// relative luminance of a colour and the ratio of two luminances.

function Linear(channel) {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

// The relative luminance, 0 for black to 1 for white, of [r, g, b] in 0..255.
export function Luminance([r, g, b]) {
  return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

// From 1 (no contrast) to 21 (black on white).
export function ContrastRatio(luminanceA, luminanceB) {
  const [light, dark] = luminanceA > luminanceB ? [luminanceA, luminanceB] : [luminanceB, luminanceA];
  return (light + 0.05) / (dark + 0.05);
}

// [r, g, b] of a computed CSS colour, "rgb(1, 2, 3)" or "rgba(1, 2, 3, 0.5)".
export function ParseRgb(css) {
  const [r, g, b] = (css.match(/[\d.]+/g) ?? ['0', '0', '0']).map(Number);
  return [r, g, b];
}

// "1.32:1", rounded down so that 2.996 never reads as 3.
export function RatioText(ratio) {
  return `${(Math.floor(ratio * 100) / 100).toFixed(2)}:1`;
}
