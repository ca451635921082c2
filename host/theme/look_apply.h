// Putting a look in place through the module's own methods, so that the
// module's files and keys end up as if an administrator had chosen the look by
// hand: each image goes into its login history as an upload puts it there, and
// the login set installs it from the history, advancing the sequence numbers,
// so that browsers fetch the new images.
#pragma once

#include "base/status.h"
#include "call/module_loader.h"
#include "theme/look.h"

#include <string>
#include <vector>

// Empty (Ok) when ApplyLook can apply `look` whole; otherwise Http 400 naming
// what is wrong. Checks every key's value (CheckKeyValue) and every image as an
// upload checks it (CheckImageFile with its role's extension, writing in
// `scratchDir`; the logo's size by CheckFileSize). Changes nothing.
Status CheckLookToApply(const Look& look, const std::string& scratchDir);

// Applies `look`, which CheckLookToApply has passed, through `modules` as
// `user`, with its temporary files (and the calls' output) in `scratchDir`.
//
// A background whose bytes and whose high-resolution image are those
// of one of the appliance's default backgrounds and its high-resolution
// version is set from "default" by that name, which installs both; any other
// image is uploaded to its login history (the image upload) and set from
// "history" by the file name that the upload answers. One login set writes
// every key with both switches on, so that the positions are written too; when
// the look has a switch off, a second set puts the switches as they were. An
// image that the look lacks stays as it is installed. `notes` gets a sentence
// for each thing that could not be brought back as it was.
//
// A call that fails is an error naming the call and the module's answer; what
// earlier calls did stays done, as it does after any set.
Status ApplyLook(const ModuleSet& modules, const std::string& user, const std::string& scratchDir,
                 const Look& look, std::vector<std::string>* notes);
