// The appliance's default login backgrounds: static files of the web root,
// drawn by the state init under these names. There is no call that lists
// them, so the names are kept here, for the pages that use them.

const kFolder = '/resources/images/default_login_background';
export const kDefaultBackgrounds = ['dawn.jpg', 'sea.jpg', 'forest.jpg'];

export function DefaultBackgroundUrl(name) {
  return `${kFolder}/${encodeURIComponent(name)}`;
}
