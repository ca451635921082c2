// The host's theme layer: snapshots of the login page's look, kept after every
// set so that a change can be undone, and looks carried to another appliance
// as one archive. Everything that changes the look goes through the module's
// own upload and set, run by the call layer, so that the module's files and
// keys end up as if an administrator had chosen the look by hand.
//
//   look.h               a look: the login page's keys and installed images
//   look_keys.h          the keys, and which values a set can bring back
//   look_json.h          a look as JSON, read strictly
//   installed_look.h     the look installed now
//   image_digest.h       SHA-256 of images as they are copied
//   private_files.h      an operation's temporary files, removed together
//   snapshot_store.h     the store: index, blobs by SHA-256, the lock
//   snapshot_recorder.h  recording after each set, through RunCall's observer
//   look_apply.h         applying a look with the module's upload and set
//   look_archive.h       a look as a tar archive (libarchive), and its checks
//   theme_actions.h      list, show, restore, export and import, for the fronts
//   theme_calls.h        the same as host calls, which serve's workers run
//
// It sits above call and state because it needs both: the call layer to run
// the module's methods, the state layer for the state's host folder and its
// temporary folder, and the view the module's files are read in. It is below
// the fronts (http, cgi, cli), which offer its actions.
//
// Uses: call, state, base, qlibc (the settings file, as the module reads it),
// imageselector (an image checked as an upload is), libarchive, libsodium,
// JsonCpp.
#pragma once
