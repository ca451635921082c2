// The module test fixture: each test gets a fresh state and view, and calls the
// module the way `vexo-webapi call` does, through the host's own loader and
// call runner.
#include "module_fixture.h"

#include "base/anonymous_file.h"
#include "base/remove_tree.h"
#include "base/temp_copy.h"
#include "call/answer_output.h"
#include "call/call_runner.h"
#include "call/module_loader.h"
#include "parse_json.h"
#include "qlibc.h"
#include "scratch_folder.h"
#include "state/sandbox.h"
#include "state/state.h"
#include "state/vips_init.h"

#include <unistd.h>
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built modules, loaded once per process: a module stays loaded anyway.
const ModuleSet& Modules(Status* status) {
  // Both statics are set up on the first call only, the set before the status that loading it
  // gives. The status is kept, so a failed load is reported to every later caller and not just to
  // the first.
  static ModuleSet modules;
  static Status loaded = modules.LoadDir(DefaultModuleDir());
  *status = loaded;
  return modules;
}

// Reads by offset and so leaves the descriptor's own position alone. Short reads are continued; at
// the end of the file or on an error the result is cut to what arrived, so a body shorter than
// announced shows up as such. The length must not be negative.
std::string ReadRange(int fd, long long offset, long long length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = pread(fd, &bytes[done], bytes.size() - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

Json::Value ParseObject(const std::string& text) {
  // Bodies may be images, so only text that starts like an object goes to the parser; anything
  // else gives a null value.
  if (text.empty() || text[0] != '{') return Json::Value();
  Json::Value value = ParseJson(text);
  return value.isObject() ? value : Json::Value();
}

}  // namespace

// The scratch path is stored first, because TearDown goes by it to know whether there is anything
// to remove, even when a later step here fails.
void ModuleTest::SetUp() {
  scratch = MakeScratchFolder("vexo-test-");
  ASSERT_FALSE(scratch.empty()) << "cannot make a scratch folder";
  state = scratch + "/state";
  Status status = OpenState(state);
  ASSERT_TRUE(status.ok()) << status.message();
  Modules(&status);
  ASSERT_TRUE(status.ok()) << status.message();
}

void ModuleTest::TearDown() {
  if (scratch.empty()) return;
  Status status = LeaveSandbox();
  // The tree is removed only after the sandbox was left. If leaving fails, the removal is skipped
  // and that first error is the one reported.
  if (status.ok()) status = RemoveTree(scratch);
  EXPECT_TRUE(status.ok()) << status.message();
}

// Runs one request through the host's call runner. A function that returns a value cannot use
// ASSERT, so a failure in the preparation is recorded with ADD_FAILURE and an answer with its
// default values is returned.
ModuleAnswer ModuleTest::Call(const std::string& api, const std::string& method,
                              const Params& params, const std::string& user,
                              const Params& files) {
  ModuleAnswer result;
  Status status = Status::Ok();
  const ModuleSet& modules = Modules(&status);
  if (!status.ok()) {
    ADD_FAILURE() << status.message();
    return result;
  }
  CallRequest request;
  request.api = api;
  request.version = 1;
  request.method = method;
  request.user = user;
  request.params.assign(params.begin(), params.end());
  // The request carries only paths, so the copies are kept in this scope until the call is over.
  std::vector<TempCopy> copies(files.size());
  size_t i = 0;
  for (const auto& file : files) {
    Status copied = copies[i].Make(state + "/tmp", file.second);
    if (!copied.ok()) ADD_FAILURE() << copied.message();
    // The module is told the original's file name but is given the path of the copy, so a call
    // cannot change or move the test's own file. The index moves on only here, after its last use
    // for this file.
    request.files.push_back({file.first, fs::path(file.second).filename().string(),
                             copies[i++].path()});
  }
  UniqueFd output;
  Status opened = OpenAnonymousFile(state + "/tmp", &output);
  if (!opened.ok()) {
    ADD_FAILURE() << opened.message();
    return result;
  }
  const int outputFd = output.get();
  CallAnswer answer = RunCall(modules, request, outputFd);
  result.status = answer.status;
  result.headers = CgiHeaderText(answer);
  // A body lies either in the output file, as a range of it, or in the answer itself. The range
  // has to be read before `output` goes out of scope and closes the descriptor.
  result.body = answer.bodyInOutput ? ReadRange(outputFd, answer.bodyOffset, answer.bodyLength)
                                    : answer.body;
  result.json = ParseObject(result.body);
  return result;
}

const ModuleSet& ModuleTest::LoadedModules() {
  Status status = Status::Ok();
  return Modules(&status);
}

std::string ModuleTest::Setting(const std::string& key) const {
  std::vector<char> value(64 * 1024, '\0');
  int found = QLIBCFileGetKeyValue(QLIBC_INFO_FILE, key.c_str(), value.data(),
                                   static_cast<int>(value.size()), 0);
  // A key that is not there gives "<absent>", so a test can tell it from one that is set to an
  // empty value.
  return found == 1 ? std::string(value.data()) : "<absent>";
}

void ModuleTest::SetSetting(const std::string& key, const std::string& value) const {
  EXPECT_EQ(QLIBCINFOSetKeyValue(key.c_str(), value.c_str()), 0) << "cannot set " << key;
}

std::string ModuleTest::SettingsFile() const { return ReadFile(QLIBC_INFO_FILE); }

void MakeImage(const std::string& path, int width, int height, int seed) {
  Status status = InitVips();
  ASSERT_TRUE(status.ok()) << status.message();
  // The seed picks the base colour, so different seeds give images that can be told apart: seed 1
  // gives 111, 203, 197.
  std::vector<double> colour = {static_cast<double>((seed * 71 + 40) % 256),
                                static_cast<double>((seed * 113 + 90) % 256),
                                static_cast<double>((seed * 37 + 160) % 256)};
  try {
    vips::VImage xy = vips::VImage::xyz(width, height);
    // Rises from 0 in the top left corner to just under 1 in the opposite one, half of it from
    // each axis.
    vips::VImage shade = xy[0] * (0.5 / width) + xy[1] * (0.5 / height);
    // Turns the one band into three: from corner to corner red rises by up to 40, green falls by
    // as much and blue rises by up to 20. The cast clips values outside 0 to 255, so a colour near
    // the limit does not wrap around.
    vips::VImage image = shade.linear({40, -40, 20}, colour)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation",
                                                               VIPS_INTERPRETATION_sRGB));
    // libvips picks the format by the file name's suffix, so a path without one cannot be written;
    // such a file has to be made under another name and renamed.
    image.write_to_file(path.c_str());
  } catch (const vips::VError& error) {
    FAIL() << "cannot write the image " << path << ": " << error.what();
  }
}

// JsonCpp's comparison looks at types too, so the flags must be booleans and the sequence numbers
// integers for a whole object to compare equal.
Json::Value DefaultLoginSettings() {
  Json::Value expected(Json::objectValue);
  expected["login_title"] = "";
  expected["weather_info"] = "display";
  expected["login_style"] = "light";
  expected["enable_logo_customize"] = false;
  expected["logo_position"] = "center";
  expected["logo_seq"] = 0;
  expected["enable_background_customize"] = false;
  expected["only_background_color"] = false;
  expected["background_position"] = "center";
  expected["background_color"] = "#FFFFFF";
  expected["background_seq"] = 0;
  return expected;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // Closed before the check, because an error such as a full disk may appear only when the buffer
  // is flushed.
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}
