// Why a set could not install the image at a share path, found out from the
// share browser after the fact: the share, the folder or the file may be
// missing, or the file is there but is no image the appliance can use. A
// path that leads out of its share is answered by the host as a missing one,
// so it gets the same words, and no sentence names more than the path typed.

import { kAcceptedWords } from '../assets/image-files.js';
import { SplitSharePath } from './field-checks.js';
import { ListFolder, ListShares, ThumbnailStatus } from './share-api.js';

// The words for the checked share path `path` (field-checks.js).
export async function ShareFailureCause(path) {
  const { share, file } = SplitSharePath(path);
  const parts = file.split('/').filter(Boolean);
  const name = parts.pop();
  const folder = parts.join('/');
  const unknown = `${share} has no image ${file} that you may read.`;
  try {
    const shares = await ListShares();
    if (!shares.some((item) => item.name === share)) return `${share} is not a shared folder that you may read.`;
    let listing;
    try {
      listing = await ListFolder(`/${[share, ...parts].join('/')}`);
    } catch (error) {
      if (error.status === 404) return `${share} has no folder ${folder}.`;
      return unknown;
    }
    if (!listing.images.some((image) => image.name === name)) {
      // Past the first thousand entries nothing is known.
      return listing.more ? unknown : `${share} has no image ${file}.`;
    }
    if (await ThumbnailStatus(path) === 422) {
      return `${share} has a file ${file}, but it is not an image that can be used: it does not decode as a whole ${kAcceptedWords} image within the size limit.`;
    }
    return `${share} has the image ${file}, but the server could not add it to the history.`;
  } catch {
    return unknown;
  }
}
