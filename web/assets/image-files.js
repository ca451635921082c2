// What the appliance takes as an image file: the extensions its image
// histories accept and the largest login logo, so that a page can say what is
// wrong with a file before sending it. The server checks the same again.

const kAcceptedExtensions = ['.jpg', '.jpeg', '.png', '.gif', '.bmp', '.webp'];
export const kAcceptedFiles = `image/jpeg,image/png,image/gif,image/bmp,image/webp,${kAcceptedExtensions.join(',')}`;
export const kAcceptedWords = 'JPEG, PNG, GIF, BMP or WebP';
export const kMaxLogoBytes = 2 * 1024 * 1024;

// The extension of `name` with its ".", in lower case; "" when it has none.
export function ExtensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

export function IsAcceptedName(name) {
  return kAcceptedExtensions.includes(ExtensionOf(name));
}

// "2 MiB", "3.4 MiB".
export function MiB(bytes) {
  return `${Number((bytes / (1024 * 1024)).toFixed(1))} MiB`;
}
