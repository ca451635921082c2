// A test's own appliance: a fresh state, entered as a private view of /etc and
// /usr, with the built module loaded through the host's loader and called through
// its table, as a user's call would be. Each test runs in a process of its own.
#pragma once

#include "call/module_loader.h"
#include "read_file.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <string>

struct ModuleAnswer {
  int status = 0;        // 200, or the module's own Status: (404)
  std::string headers;   // the CGI header block: "Status: ..." first when not 200,
                         // then each header, lines ending "\r\n", then a blank line
  std::string body;      // the envelope, or the downloaded bytes
  Json::Value json;      // the envelope parsed, when the body is one
  bool success() const { return json.isObject() && json["success"].asBool(); }
  int errorCode() const { return json["error"]["code"].asInt(); }
  const Json::Value& data() const { return json["data"]; }
};

class ModuleTest : public ::testing::Test {
 protected:
  // A new state folder in a scratch folder made under $TMPDIR (or /tmp), entered
  // and initialised like `vexo-webapi init` does it, and the built module
  // loaded. TearDown leaves the view and removes the scratch folder.
  void SetUp() override;
  void TearDown() override;

  using Params = std::map<std::string, std::string>;
  // One call of version 1 as `user`; `files` maps an upload field to a path whose
  // contents are copied to a temporary file first (removed after the call), as
  // the upload host does. A host error (no such method, the module threw) comes
  // back as its status with the host's JSON error body.
  ModuleAnswer Call(const std::string& api, const std::string& method, const Params& params = {},
                    const std::string& user = "admin", const Params& files = {});
  ModuleAnswer Login(const std::string& method, const Params& params = {}) {
    return Call("VEXO.Core.Theme.Login", method, params);
  }
  ModuleAnswer Image(const std::string& method, const Params& params = {},
                     const Params& files = {}, const std::string& user = "admin") {
    return Call("VEXO.Core.Theme.Image", method, params, user, files);
  }

  // The built modules, as Call runs them, for code of the host that runs calls
  // itself.
  static const ModuleSet& LoadedModules();

  // The value of `key` in /etc/vexoinfo.conf, or "<absent>".
  std::string Setting(const std::string& key) const;
  void SetSetting(const std::string& key, const std::string& value) const;
  // The whole settings file.
  std::string SettingsFile() const;

  // The state folder, seen from outside the private view (STATE/etc, STATE/usr).
  std::string state;
  // A scratch folder of the test's own, outside the private view's paths.
  std::string scratch;
};

// What the login get answers for a settings file without any of its keys: the
// eleven members with their defaults, each of its own JSON type.
Json::Value DefaultLoginSettings();

// Writes a real image of `width` x `height` to `path`, in the format its extension
// names (.png, .jpg, .gif, .webp, .bmp...), filled with a colour made from `seed`.
void MakeImage(const std::string& path, int width, int height, int seed = 0);
// Writes `contents` to `path`.
void WriteFile(const std::string& path, const std::string& contents);
