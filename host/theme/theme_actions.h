// The theme snapshots' operations as the front ends offer them: the `theme`
// subcommand now, HTTP routes alike. Each works on a state whose view this
// process has entered (or on the state "/"). Errors are Status values: Http
// 404 for a snapshot that is not there, 400 (413 for an archive too large) for
// a look or archive refused before anything changed, saying what is wrong;
// any other error is the host's own.
#pragma once

#include "base/status.h"
#include "call/module_loader.h"
#include "theme/look.h"
#include "unique_fd.h"

#include <json/json.h>

#include <string>

// Who acts on which state, with which modules: the user is recorded with the
// snapshot that a restore or an import makes.
struct ThemeContext {
  std::string stateDir;
  const ModuleSet* modules = nullptr;  // for the actions that change the look
  std::string user;
};

// The snapshots, newest first: an array of objects with "id" (a number),
// "time" (UTC, "2025-05-01T09:30:00Z"), "user", "cause" ("set", "restore" or
// "import"), "login_title" (the title key, "" when it was missing) and
// "images" ({"logo": {"sha256": ..., "size": ...}, ...}).
Status ListSnapshots(const std::string& stateDir, Json::Value* list);

// The snapshot `id` whole: the members of a list item but "login_title", and
// "keys", every login page key that the settings file held.
Status ShowSnapshot(const std::string& stateDir, int id, Json::Value* snapshot);

// The image of role `role` ("logo", "background", "background_hd") of the
// snapshot `id`, open for reading in `fd`, and the extension of its installed
// copy in `ext`: for previews.
Status OpenSnapshotImage(const std::string& stateDir, int id, const LookRole& role, UniqueFd* fd,
                         std::string* ext);

// Puts the look of snapshot `id` back (look_apply.h) and records the look it
// leaves as a new snapshot ("restore"). `result`: {"restored": id, "snapshot":
// the new id, "notes": [sentences on what could not be brought back as it was]}.
// A look refused by CheckLookToApply changes nothing and records nothing; a
// call of the module that fails on the way is an error, and what the calls
// left is recorded all the same.
Status RestoreSnapshot(const ThemeContext& context, int id, Json::Value* result);

// Writes the archive (look_archive.h) of the snapshot `id`, or of the look
// installed now when `id` is 0, to `fd`.
Status ExportLook(const ThemeContext& context, int id, int fd);

// Reads and checks the archive at `path` (ReadLookArchive, CheckLookToApply),
// then applies and records it as RestoreSnapshot does ("import"). `result`:
// {"snapshot": the new id, "notes": [...]}. Refused: nothing changed.
Status ImportLook(const ThemeContext& context, const std::string& path, Json::Value* result);
