// The theme actions (theme_actions.h) as host calls (call/host_calls.h), for
// `serve`'s routes under /host/theme/: the workers run them as they run a
// module's call. Methods of kThemeHostApi and their parameters:
//   list                     the snapshots, newest first
//   show     id              one snapshot whole
//   image    id, role        the snapshot's image of that role, as a download
//   restore  id              its look put back
//   export   [id]            the look's archive as an attachment, of snapshot
//                            `id` or of the look installed now
//   import   one file        the archive checked whole, then applied
// Refusals are the actions' 400, 404 and 413; an id that is not a number is
// 404, since no snapshot has it.
#pragma once

#include "call/host_calls.h"
#include "call/module_loader.h"

#include <string>

extern const char* const kThemeHostApi;

// Adds the theme's host calls to `table`, for the state `stateDir` whose view
// the worker has entered, with the `modules` that a restore and an import run.
void AddThemeCalls(const std::string& stateDir, const ModuleSet* modules, HostCallTable* table);
