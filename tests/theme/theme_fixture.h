// A module test whose sets are recorded as snapshots, as in `call`, `cgi` and
// `serve`, with the theme actions one line each.
#pragma once

#include "module_fixture.h"

#include <json/json.h>

#include <string>

class ThemeTest : public ModuleTest {
 protected:
  void SetUp() override;

  // Uploads a new picture of `width` x `height`, coloured by `seed`, to the
  // login history of `kind` ("login_logo", "login_background") and returns
  // the file name the upload answers.
  std::string Upload(const std::string& kind, int seed, const std::string& ext = ".png",
                     int width = 64, int height = 48);

  // The login get's data.
  Json::Value LoginData() { return Login("get").data(); }
  // The installed image of `kind` as the image get sends it ("" for a 404).
  std::string InstalledImage(const std::string& kind);

  Json::Value Snapshots();
  int NewestSnapshot() { return Snapshots()[0]["id"].asInt(); }
  // The store's blobs, by name.
  std::vector<std::string> Blobs() const;

  Status Restore(int id, Json::Value* result = nullptr);
  Status Import(const std::string& archivePath, Json::Value* result = nullptr);
  // The archive of snapshot `id` (0: the installed look) written to `path`.
  Status Export(int id, const std::string& path);
};
