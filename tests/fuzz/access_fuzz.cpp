// The front ends' access check against what the module will read. An input is a
// caller line ("anonymous", "user" or "admin", and the words "post" and
// "proven" for a POST with the proof of a change), then one field a line,
// NAME=VALUE with %XX escapes, a line starting with "@" being a file field
// (@NAME=FILENAME).
// - The check allows no more than what the module will read: CheckCall on the
//   call that BuildCallRequest made gives the same answer as CheckCall on the
//   call the module sees (ModuleRequestOf: its api, version, method, `type`
//   and whether `index` is given), and as a small model of the rights written
//   from the host's table (who may call what), applied to the module's view.
// - The upload's parameters the module reads are the host's own: upload_image
//   and upload_image_tmp come only from a file in that field, and only for the
//   upload.
#include "call/call_runner.h"
#include "call/module_loader.h"
#include "front/call_check.h"
#include "front/call_fields.h"
#include "fuzz_harness.h"
#include "fuzz_input.h"

#include <strings.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

ModuleSet gModules;

constexpr const char* kLogin = "VEXO.Core.Theme.Login";
constexpr const char* kImage = "VEXO.Core.Theme.Image";

// What the module reads of a call to decide whose data it touches.
struct ModuleView {
  std::string api;
  int version = 0;
  std::string method;
  bool typed = false;
  std::string type;  // as a C string: the module compares it so
  bool indexed = false;
};

ModuleView ViewOf(const CallRequest& call) {
  VEXO::APIRequest seen = ModuleRequestOf(call);
  ModuleView view;
  view.api = call.api;
  view.version = call.version;
  view.method = call.method;
  Json::Value type = seen.GetParam("type", Json::Value());
  view.typed = type.isString();
  if (view.typed) view.type = type.asCString();
  view.indexed = !seen.GetParam("index", Json::Value()).isNull();
  return view;
}

CallRequest CallOf(const ModuleView& view) {
  CallRequest call;
  call.api = view.api;
  call.version = view.version;
  call.method = view.method;
  if (view.typed) call.params.emplace_back("type", view.type);
  if (view.indexed) call.params.emplace_back("index", "0");
  return call;
}

bool Is(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// The rights as the host states them: anyone may read the login settings and
// the installed login images (a login kind without `index`); a signed-in user
// the login histories, and the own wallpaper history in every way; an
// administrator also changes the settings and the login histories. An image
// call whose kind is none of the three names nobody's data and goes to the
// module for a signed-in user. Then a change must come as a proven POST.
int ModelStatus(const ModuleView& view, const RequestContext& context) {
  const bool image = view.api == kImage;
  const bool known = view.version == 1 &&
                     ((view.api == kLogin && (view.method == "get" || view.method == "set")) ||
                      (image && (view.method == "get" || view.method == "list" ||
                                 view.method == "upload")));
  if (!known) return 404;
  const bool login = view.typed && (Is(view.type, "login_logo") || Is(view.type, "login_background"));
  enum { kAnyone, kSignedIn, kAdmin } least = kSignedIn;
  if (!image) {
    least = view.method == "get" ? kAnyone : kAdmin;
  } else if (login && view.method == "get" && !view.indexed) {
    least = kAnyone;
  } else if (login && view.method == "upload") {
    least = kAdmin;
  }
  const Caller& caller = context.caller;
  if (least != kAnyone && !caller.signedIn) return 401;
  if (least == kAdmin && !caller.admin) return 403;
  const bool change = view.method == "set" || view.method == "upload";
  if (change && !(context.post && context.proven)) return 403;
  return 0;
}

void CheckUploadParams(const CallRequest& call) {
  VEXO::APIRequest seen = ModuleRequestOf(call);
  Json::Value name = seen.GetParam("upload_image", Json::Value());
  Json::Value tmp = seen.GetParam("upload_image_tmp", Json::Value());
  const CallRequest::File* file = nullptr;
  for (const CallRequest::File& candidate : call.files) {
    if (candidate.field == "upload_image") file = &candidate;
  }
  if (file == nullptr) {
    FUZZ_CHECK(tmp.isNull(), "upload_image_tmp is [%s] without a file", tmp.asCString());
    return;
  }
  FUZZ_CHECK(call.method == "upload" && call.api == kImage, "a file for %s", call.method.c_str());
  FUZZ_CHECK(name == Json::Value(file->fileName) && tmp == Json::Value(file->tmpPath),
             "the upload reads [%s] at [%s]", name.asCString(), tmp.asCString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Status loaded = gModules.LoadFile(THEME_MODULE_PATH);
  FUZZ_CHECK(loaded.ok(), "%s", loaded.message().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  RequestContext context;
  std::istringstream words(TakeLine(&text));
  for (std::string word; words >> word;) {
    if (word == "user" || word == "admin") context.caller.signedIn = true;
    if (word == "admin") context.caller.admin = true;
    if (word == "post") context.post = true;
    if (word == "proven") context.proven = true;
  }
  FormFields fields;
  std::vector<CallRequest::File> files;
  for (const std::string& line : SplitLines(text)) {
    bool file = line.compare(0, 1, "@") == 0;
    size_t equals = line.find('=');
    std::string name = PercentDecode(line.substr(file ? 1 : 0, equals - (file ? 1 : 0)));
    std::string value = equals == std::string::npos ? "" : PercentDecode(line.substr(equals + 1));
    if (file) {
      files.push_back({name, value, "/uploads/upload-" + std::to_string(files.size())});
    } else {
      fields.emplace_back(name, value);
    }
  }
  CallRequest call;
  Status built = BuildCallRequest(fields, files, &call);
  if (!built.ok()) {
    FUZZ_CHECK(built.httpStatus() == 400, "a call refused with %d", built.httpStatus());
    return 0;
  }
  call.user = context.caller.signedIn ? "alice" : "guest";
  const int decided = CheckCall(gModules, call, context).httpStatus();
  const ModuleView view = ViewOf(call);
  const int asSeen = CheckCall(gModules, CallOf(view), context).httpStatus();
  FUZZ_CHECK(decided == asSeen, "the call is %d, what the module reads %d (type [%s], index %d)",
             decided, asSeen, view.type.c_str(), view.indexed);
  const int modelled = ModelStatus(view, context);
  FUZZ_CHECK(decided == modelled, "the call is %d, the rights say %d (%s %s, type [%s], index %d)",
             decided, modelled, view.api.c_str(), view.method.c_str(), view.type.c_str(),
             view.indexed);
  CheckUploadParams(call);
  return 0;
}
