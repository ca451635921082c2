// Helpers of the image API tests.
#include "image_api_test.h"

#include "call/call_runner.h"
#include "call/module_loader.h"
#include "preference_dir.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vips/vips8>

#include <sstream>

// Makes the scratch images and files the image tests feed to the module, and sends them by two
// routes: `Upload`, `UploadMany` and `List` go through the fixture's `Image` call, while `RawCall`
// builds the request itself, runs it against a module set of its own and reads back the exact
// output bytes. The free functions work out thumbnail paths and inspect the files and bytes that
// result.
std::string ImageApiTest::Source(const std::string& name, int width, int height, int seed) {
  std::string path = scratch + "/" + name;
  MakeImage(path, width, height, seed);
  return path;
}

std::string ImageApiTest::ScratchFile(const std::string& name, const std::string& contents) {
  std::string path = scratch + "/" + name;
  WriteFile(path, contents);
  return path;
}

ModuleAnswer ImageApiTest::Upload(const std::string& type, const std::string& path,
                                  const std::string& user) {
  return Image("upload", {{"type", type}}, {{"upload_image", path}}, user);
}

// The sources are `upload0.png`, `upload1.png` and so on, with seeds from 1, so a second call in
// one test writes to the same source paths. A refused upload is reported but the loop goes on,
// which keeps entry i of the result tied to upload i.
std::vector<std::string> ImageApiTest::UploadMany(const std::string& type, int count,
                                                  std::vector<std::string>* sources) {
  std::vector<std::string> stored;
  for (int i = 0; i < count; ++i) {
    std::string source = Source("upload" + std::to_string(i) + ".png", 400, 300, i + 1);
    ModuleAnswer answer = Upload(type, source);
    EXPECT_TRUE(answer.success()) << type << " upload " << i << ": " << answer.body;
    stored.push_back(answer.data()["path"].asString());
    if (sources != nullptr) sources->push_back(source);
  }
  return stored;
}

Json::Value ImageApiTest::List(const std::string& type, const std::string& user) {
  ModuleAnswer answer = Image("list", {{"type", type}}, {}, user);
  EXPECT_TRUE(answer.success()) << type << ": " << answer.body;
  return answer.data()["list"];
}

ImageApiTest::RawAnswer ImageApiTest::RawCall(const std::string& method, const Params& params,
                                              const std::vector<UploadFile>& files,
                                              const std::string& user) {
  // Loaded once for the whole test process and shared by later calls; if loading failed, each call
  // reports it again and returns an empty answer with status 0.
  static ModuleSet modules;
  static Status loaded = modules.LoadDir(DefaultModuleDir());
  RawAnswer raw;
  if (!loaded.ok()) {
    ADD_FAILURE() << "cannot load the module: " << loaded.message();
    return raw;
  }

  CallRequest request;
  request.api = "VEXO.Core.Theme.Image";
  request.version = 1;
  request.method = method;
  request.params.assign(params.begin(), params.end());
  for (const UploadFile& file : files) {
    request.files.push_back({file.field, file.fileName, file.tmpPath});
  }
  request.user = user;

  int outputFd = memfd_create("module-output", MFD_CLOEXEC);
  if (outputFd < 0) {
    ADD_FAILURE() << "memfd_create failed";
    return raw;
  }
  CallAnswer answer = RunCall(modules, request, outputFd);
  off_t size = lseek(outputFd, 0, SEEK_END);
  raw.output.resize(static_cast<size_t>(size));
  // Reads from offset 0 explicitly, because the `lseek` above left the file position at the end.
  if (size > 0 && pread(outputFd, raw.output.data(), raw.output.size(), 0) != size) {
    ADD_FAILURE() << "cannot read the module's output back";
  }
  close(outputFd);

  raw.status = answer.status;
  std::istringstream body(answer.body);
  std::string errors;
  // A body that does not parse is not reported as a failure, so `raw.json` is for callers that
  // expect an envelope.
  Json::parseFromStream(Json::CharReaderBuilder(), body, &raw.json, &errors);
  return raw;
}

std::string ThumbOf(const std::string& path) {
  // `path` must contain a dot: without one, `substr(npos)` throws `std::out_of_range`.
  std::string::size_type dot = path.rfind('.');
  return path.substr(0, dot) + "thumb" + path.substr(dot);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::pair<int, int> ImageSize(const std::string& bytes) {
  if (VIPS_INIT("vexo_image_tests") != 0) {
    return {0, 0};
  }
  try {
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    return {image.width(), image.height()};
  } catch (const vips::VError&) {
    return {0, 0};
  }
}

std::string PreferenceDir(const std::string& user) {
  return ImageSelectorUtils::PreferenceDirOf(user);
}
