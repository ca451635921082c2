// The host's share browser: the shared folders the signed-in user may read,
// one folder's sub-folders and images, and the addresses of an image and of
// its thumbnail. Every path is as the file browser shows it, "/Public/trips".

import { ApiError, Call } from '../assets/api.js';

// The host answers a path it does not show (missing, out of its share, or in a
// share the user may not read) with 404 and the same words for all.
const kNotThere = 'This folder is not there, or you may not read it.';

// With the `version` that a listing gives an image, the address changes with
// the file, and the browser may keep what it fetched.
function Target(route, path, version = '') {
  return `/host/shares/${route}?${new URLSearchParams(version ? { path, seq: version } : { path })}`;
}

async function Get(url) {
  try {
    return await Call(url, { cache: 'no-store' });
  } catch (error) {
    throw error.status === 404 ? new ApiError(kNotThere, { status: 404 }) : error;
  }
}

// [{ name, path }] of the shares the user may read, by name.
export async function ListShares() {
  return (await Get('/host/shares')).shares;
}

// { path, folders: [{ name, path }], images: [{ name, path, version }], more }: at most
// a thousand entries, folders first, each list by name; `more` when the
// folder holds others. An ApiError of status 404 when the folder is not there.
export function ListFolder(path) {
  return Get(Target('folder', path));
}

export function ShareImageUrl(path, version) {
  return Target('image', path, version);
}

export function ShareThumbnailUrl(path, version) {
  return Target('thumbnail', path, version);
}

// The HTTP status of the thumbnail of `path`: 200 when it is an image the
// appliance can use, 422 when the file is not, 404 when it is not there; 0
// when the server cannot be reached.
export async function ThumbnailStatus(path) {
  try {
    const response = await fetch(ShareThumbnailUrl(path), { credentials: 'same-origin', cache: 'no-store' });
    await response.body?.cancel();
    return response.status;
  } catch {
    return 0;
  }
}
