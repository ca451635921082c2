// The fixture of the image API tests: a sandboxed state with helpers that make
// source images, upload them, read a history back, and capture the module's
// standard output byte for byte.
#pragma once

#include "module_fixture.h"

#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

class ImageApiTest : public ModuleTest {
 protected:
  // A generated image `name` (its extension picks the format) in the scratch folder.
  std::string Source(const std::string& name, int width = 400, int height = 300, int seed = 0);
  // A file of the scratch folder holding `contents`.
  std::string ScratchFile(const std::string& name, const std::string& contents);

  ModuleAnswer Upload(const std::string& type, const std::string& path,
                      const std::string& user = "admin");
  // Uploads `count` generated images (400 x 300, a different colour each) to one
  // history, oldest first; returns the stored paths in upload order and, when
  // asked, the sources in the same order.
  std::vector<std::string> UploadMany(const std::string& type, int count,
                                      std::vector<std::string>* sources = nullptr);
  // The `list` array of one history; fails the test when the call does not succeed.
  Json::Value List(const std::string& type, const std::string& user = "admin");

  // One call through the host's own call path, with the module's raw standard
  // output. `files` are (field, file name, temporary path): the module owns the
  // temporary file from then on.
  struct RawAnswer {
    std::string output;  // every byte the module wrote to standard output
    int status = 0;
    Json::Value json;    // the envelope, when the host made one
  };
  struct UploadFile {
    std::string field;
    std::string fileName;
    std::string tmpPath;
  };
  RawAnswer RawCall(const std::string& method, const Params& params,
                    const std::vector<UploadFile>& files = {}, const std::string& user = "admin");
};

// `path` with "thumb" before its extension (logo3.png -> logo3thumb.png).
std::string ThumbOf(const std::string& path);
bool Exists(const std::string& path);
// The width and height of an encoded image; {0, 0} when it does not decode.
std::pair<int, int> ImageSize(const std::string& bytes);
// The wallpaper folder of `user`, as the library and the host place it.
std::string PreferenceDir(const std::string& user);

constexpr const char* kNotFound = "Status: 404 Not Found\r\n\r\n";
