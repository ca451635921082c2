// The high-resolution version of the login background, for screens that need
// it. The appliance installs one only for a background taken from its
// defaults, as a static file of the web root; the login settings do not say
// which source the installed background came from. The installed background
// is a byte copy of its source, so it came from a default exactly when its
// bytes are that default's: the one default of the same length is compared
// once and the answer kept for that sequence number.

import { DefaultBackgroundUrl, kDefaultBackgrounds } from './default-backgrounds.js';

const kMemoryKey = 'vexo-hd-background';

// Loads `url` as an image; resolves to it, or null when it does not load.
export function LoadImage(url) {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

export function NeedsHighResolution(naturalWidth) {
  return window.devicePixelRatio > 1 || window.innerWidth > naturalWidth;
}

async function Bytes(url) {
  const response = await fetch(url, { cache: 'force-cache' });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

async function Length(url) {
  const response = await fetch(url, { method: 'HEAD' });
  return response.ok ? Number(response.headers.get('Content-Length')) : -1;
}

function SameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The name of the default that the installed background at `url` copies, or ''.
async function DefaultNameOf(url) {
  const installed = await Bytes(url);
  for (const name of kDefaultBackgrounds) {
    const defaultUrl = DefaultBackgroundUrl(name);
    if (await Length(defaultUrl) !== installed.length) continue;
    if (SameBytes(installed, await Bytes(defaultUrl))) return name;
  }
  return '';
}

function Remembered(seq) {
  try {
    const memory = JSON.parse(sessionStorage.getItem(kMemoryKey) ?? 'null');
    return memory?.seq === seq ? memory.name : null;
  } catch {
    return null;
  }
}

function Remember(seq, name) {
  try {
    sessionStorage.setItem(kMemoryKey, JSON.stringify({ seq, name }));
  } catch {
    // Without storage the comparison is made again on the next visit.
  }
}

// The loaded high-resolution version of the background installed as `seq` at
// `url`, or null when there is none.
export async function HighResolutionBackground(url, seq) {
  let name = Remembered(seq);
  if (name === null) {
    try {
      name = await DefaultNameOf(url);
    } catch {
      return null;
    }
    Remember(seq, name);
  }
  if (!name) return null;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 && dot < name.length - 1 ? name.slice(dot) : '.jpg';
  return LoadImage(`/login_background_hd${extension}`);
}
