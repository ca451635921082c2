// The host's shares layer: browsing the shared folders that a user may read,
// so that a page can offer their images instead of a typed path. It answers
// under the share path resolver's rules (a share the user may read, nothing
// that leads out of its folder), so that every image it offers is one the
// module's set resolves.
//
//   share_path.h      a path as the file browser shows it, checked and opened
//   folder_listing.h  one folder's sub-folders and images, bounded and sorted
//   share_browser.h   the shares, a folder, an image and its thumbnail, for
//                     the fronts
//   share_calls.h     the same as host calls, which serve's workers run
//
// Uses: call (host calls), state (the shares file, the temporary folder), fileshare (the shares
// file's lines), imageselector (the extension rule, the image checks and the
// thumbnail of an upload), webapi (content types), GLib (UTF-8, through libvips), JsonCpp.
#pragma once
