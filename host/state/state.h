// A state folder: what the appliance would hold in /etc and /usr for the module,
// plus the host's own files, made on first use and refreshed after that.
#pragma once

#include "appliance_paths.h"
#include "base/status.h"

#include <string>
#include <vector>

// The module's fixed places, which a state lays out.
using VEXO::Core::Theme::kDefaultBackgroundDir;
using VEXO::Core::Theme::kDefaultBackgroundHdDir;
using VEXO::Core::Theme::kInstalledImageDir;
using VEXO::Core::Theme::kWebRoot;

// Makes or refreshes the state `stateDir`, whose view must be entered
// (EnterSandbox): STATE/tmp and STATE/host (both 0700); /usr/vexo/etc with its
// login_image folder, /usr/vexo/preference; the web root with the pages of the
// web folder that are new or changed copied in; the default login backgrounds (1920x1080) with
// their high-resolution versions (3840x2160); the demo share STATE/shares/Public
// with sample images, listed in /etc/vexo/shares.conf. Pictures are drawn only
// when missing and everything else is left as it is, so running it again
// changes nothing unless the web pages changed. Several processes may run it on
// one state at once. Adds to `made` one line for each thing that it made.
Status InitState(const std::string& stateDir, std::vector<std::string>* made = nullptr);

// What the subcommands but `cgi` do first: EnterSandbox, then InitState unless
// the view is read-only (a state on a read-only file system is used as it is).
// The state "/" (the appliance itself) does neither.
Status OpenState(const std::string& stateDir, std::vector<std::string>* made = nullptr);

// Where one call's temporary files go: STATE/tmp, which InitState makes, or
// /tmp for the state "/".
std::string TmpDirOf(const std::string& stateDir);

// The web folder the host was built with.
std::string DefaultWebDir();
