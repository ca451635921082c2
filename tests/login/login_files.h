// What the login tests look at on disk inside the sandbox: the installed login
// images, their links, and a picture of all of them to compare before and after.
#pragma once

#include <string>

constexpr const char* kEtc = "/usr/vexo/etc";
constexpr const char* kWebRoot = "/usr/vexo/vexoman/velmar";
constexpr const char* kHistory = "/usr/vexo/etc/login_image";
constexpr const char* kDefaults = "/usr/vexo/vexoman/velmar/resources/images/default_login_background";
constexpr const char* kDefaultsHd =
    "/usr/vexo/vexoman/vexohdpack/images/qzr/resources/images/default_login_background";

// The target of the symbolic link at `path`, or "" when it is not one.
std::string LinkTarget(const std::string& path);
// True when `path` itself (not followed) is a regular file.
bool IsRegularFile(const std::string& path);
// True when anything, even a dangling link, is at `path`.
bool Exists(const std::string& path);
// Every "login_*" entry of the installed folder and the web root, one a line:
// a link with its target, a file with its contents.
std::string InstalledEntries();
// Writes `contents` to `path`, making its folder first.
void PutFile(const std::string& path, const std::string& contents);
