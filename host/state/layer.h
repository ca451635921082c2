// The host's state layer: a state folder and the private view of the file
// system in which the module runs on it.
//
//   sandbox.h          joining or making the one view of a state, and leaving it
//   state_path.h       checking and resolving a state folder's path
//   view_members.h     the book of a view's member processes (STATE/.view)
//   view_namespace.h   the mount namespaces and overlays of the views
//   state.h            the state's layout: `init`, and where its parts are
//   web_pages.h        the web pages copied into the state's web root
//   generated_image.h  the pictures the host draws (default backgrounds, samples)
//   vips_init.h        libvips, started once for them
//   user_store.h       the users who may sign in, with argon2id hashes
//   share_store.h      the shared folders and the shares file's lines
//
// Uses: base, the platform libraries (imageselector for the module's fixed
// places, fileshare for the shares file's line), libvips, libsodium.
#pragma once
