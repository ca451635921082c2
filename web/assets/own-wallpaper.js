// The signed-in user's current wallpaper, the newest entry of their wallpaper
// history, shown small with a link to the page that changes it.

import { HistoryImageUrl, ListHistory } from './api.js';
import { Element } from './dom.js';

export async function ShowOwnWallpaper(container) {
  let newest;
  try {
    [newest] = await ListHistory('background');
  } catch {
    container.replaceChildren(Element('p', {}, 'Your wallpaper could not be read.'));
    return;
  }
  const link = Element('a', { href: '/wallpaper/' }, newest ? 'Change your wallpaper' : 'Choose a wallpaper');
  if (!newest) {
    container.replaceChildren(Element('p', {}, 'You have no wallpaper yet.'), link);
    return;
  }
  const figure = Element('figure', { class: 'lv-wallpaper' });
  figure.append(
    Element('img', { src: HistoryImageUrl('background', newest, true), alt: 'Your current wallpaper' }),
    Element('figcaption', {}, 'Your wallpaper'));
  container.replaceChildren(figure, link);
}
