// The checks a value meets before the page sends it, the same that the
// login settings apply: each returns '' for a good value, else what is wrong
// with it in words that name the field.

import { ExtensionOf, IsAcceptedName, kAcceptedWords } from '../assets/image-files.js';

// The server keeps the first 255 bytes of a title and cuts the rest.
const kTitleBytes = 255;
const kColorPattern = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

export function IsColorCode(text) {
  return kColorPattern.test(text);
}

export function CheckTitle(title) {
  const bytes = new TextEncoder().encode(title.trim()).length;
  if (bytes <= kTitleBytes) return '';
  return `The title is ${bytes} bytes long, and only ${kTitleBytes} are kept: shorten it.`;
}

export function CheckColor(text) {
  if (IsColorCode(text)) return '';
  return 'Write the colour code as # and 3 or 6 hexadecimal digits (0 to 9, a to f), such as #369 or #336699.';
}

// A path as the file browser shows it: "/SHARE/folder/file.jpg".
export function CheckSharePath(path, what) {
  const example = 'such as /Public/sea.jpg';
  if (!path) return `Enter the path of the ${what} in a shared folder, ${example}.`;
  if (!path.startsWith('/')) {
    return `Start the path with / and the shared folder's name, ${example}.`;
  }
  const parts = path.split('/').slice(1);
  if (parts.includes('..')) {
    return `The path ${path} contains "..": give the image's path inside its shared folder, ${example}.`;
  }
  if (parts.length < 2 || parts.at(-1) === '') {
    return `The path ${path} names no file: add the image's name, ${example}.`;
  }
  // The server takes the extension from the last "." of the whole path and
  // counts a path without one as a JPEG.
  const extension = ExtensionOf(path);
  if (extension && extension !== '.' && !IsAcceptedName(path)) {
    return `${parts.at(-1)} is not an accepted image type: choose a ${kAcceptedWords} file.`;
  }
  return '';
}

// The share and the path inside it of a checked share path.
export function SplitSharePath(path) {
  const [share, ...rest] = path.split('/').slice(1);
  return { share, file: rest.join('/') };
}
