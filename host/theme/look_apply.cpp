// A look applied with the module's own upload and set. The checks come first
// and cover everything the module would refuse, so that a look is refused
// whole rather than half applied.
#include "theme/look_apply.h"

#include "base/anonymous_file.h"
#include "base/temp_copy.h"
#include "call/call_runner.h"
#include "image_check.h"
#include "image_selector.h"
#include "theme/image_digest.h"
#include "theme/look_keys.h"

#include <dirent.h>

#include <algorithm>
#include <sstream>

namespace {

// Checks a look against the rules for keys and images, then applies it through calls to the
// module. CheckLookToApply only reads, and has to pass before ApplyLook starts changing anything.
// ApplyLook uploads the images or matches the background to a default one, and the resulting
// sources go with the keys into one set. A second set follows when the look has a customize switch
// off. Each call goes through Run, and the first failed status keeps the later calls from being
// made.
constexpr const char* kLoginApi = "VEXO.Core.Theme.Login";
constexpr const char* kImageApi = "VEXO.Core.Theme.Image";

using Params = std::vector<std::pair<std::string, std::string>>;

// Where the set takes an image from: a source type and a name, or nothing.
struct ImageSource {
  std::string type;
  std::string name;
};


// The answer's JSON envelope; null when it holds none.
Json::Value Envelope(const CallAnswer& answer) {
  Json::Value envelope;
  // The body went to the output file, so there is nothing to parse here, and Run takes the null
  // value as a failure.
  if (answer.bodyInOutput) return envelope;
  std::istringstream in(answer.body);
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &envelope, &errors) ||
      !envelope.isObject()) {
    return Json::Value();
  }
  return envelope;
}

// Runs one call; the answer's data in `data` when it succeeds.
Status Run(const ModuleSet& modules, const CallRequest& request, const std::string& scratchDir,
           Json::Value* data) {
  UniqueFd output;
  Status status = OpenAnonymousFile(scratchDir, &output);
  if (!status.ok()) return status;
  CallAnswer answer = RunCall(modules, request, output.get());
  Json::Value envelope = Envelope(answer);
  // Both are needed: a call marked successful whose body is not a JSON object still ends as an
  // error.
  if (answer.success && envelope.isObject()) {
    *data = envelope["data"];
    return Status::Ok();
  }
  std::string said = envelope["error"].isObject() ? "error " + envelope["error"]["code"].asString()
                                                  : "with status " + std::to_string(answer.status);
  return Status::Error("the module's " + request.api + " " + request.method + " answered " + said);
}

CallRequest LoginSet(const std::string& user, Params params) {
  CallRequest request;
  request.api = kLoginApi;
  request.version = 1;
  request.method = "set";
  request.params = std::move(params);
  request.user = user;
  return request;
}

// Uploads the role's image to its login history; `source` becomes that entry.
Status Upload(const ModuleSet& modules, const std::string& user, const std::string& scratchDir,
              const Look& look, const LookRole& role, ImageSource* source) {
  // The upload takes its file away, whatever it answers.
  TempCopy copy;
  // The look must hold an image for the role, since the result is used without a null test;
  // ApplyLook looks for it before calling.
  Status status = copy.Make(scratchDir, FindLookImage(look, role)->path);
  if (!status.ok()) return status;
  CallRequest request;
  request.api = kImageApi;
  request.version = 1;
  request.method = "upload";
  request.params = {{"type", std::string("login_") + role.name}};
  request.files = {{"upload_image", role.baseName + LookImageExt(look, role), copy.path()}};
  request.user = user;
  Json::Value data;
  status = Run(modules, request, scratchDir, &data);
  // The set refers to the uploaded image by this name alone, so a successful answer without one
  // counts as a failure.
  if (status.ok() && data["filename"].asString().empty()) {
    status = Status::Error("the module's upload answered no file name");
  }
  if (status.ok()) *source = {"history", data["filename"].asString()};
  return status;
}

// With -1 the file is only hashed. One that cannot be read, or is over the size limit, counts as
// different, not as an error.
bool SameBytes(const std::string& path, const LookImage& image) {
  LookImage found;
  return CopyHashed(path, -1, kMaxLookImageBytes, &found).ok() && found.sha256 == image.sha256;
}

// The default background whose bytes are the look's background and whose
// high-resolution version is the look's; empty when none is.
std::string FindDefaultBackground(const Look& look) {
  const LookImage* background = FindLookImage(look, kBackgroundRole);
  const LookImage* hd = FindLookImage(look, kBackgroundHdRole);
  // A background without a high-resolution version is never matched to a default; ApplyLook
  // uploads it instead.
  if (background == nullptr || hd == nullptr) return "";
  std::vector<std::string> names;
  if (DIR* dir = opendir(VEXO::Core::Theme::kDefaultBackgroundDir)) {
    while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  // readdir gives no fixed order; sorting makes the same name win each time when several defaults
  // match.
  std::sort(names.begin(), names.end());
  const std::string ext = LookImageExt(look, kBackgroundRole);
  for (const std::string& name : names) {
    // The name must be longer than the extension and end with it, case included: for ".jpg",
    // "01.jpg" goes on, while ".jpg" and "01.JPG" are passed over.
    if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) {
      continue;
    }
    // The high-resolution file is sought under the same name, and hashed only once the normal one
    // has matched.
    if (SameBytes(std::string(VEXO::Core::Theme::kDefaultBackgroundDir) + "/" + name, *background) &&
        SameBytes(std::string(VEXO::Core::Theme::kDefaultBackgroundHdDir) + "/" + name, *hd)) {
      return name;
    }
  }
  return "";
}

// The value that a set brings back for `name`: the look's, or what the login
// get counts when the look lacks the key.
std::string SetValue(const Look& look, const char* name) {
  // `name` must be one of the known login page keys, because the result is used without a null
  // test. A stored value passes through SetValueOf; the fallback is used as it stands.
  const LookKey* key = FindLookKey(name);
  auto found = look.keys.find(name);
  return found != look.keys.end() ? SetValueOf(*key, found->second) : key->fallback;
}

std::string Switch(const Look& look, const char* name) {
  return SwitchIsOn(SetValue(look, name)) ? "true" : "false";
}

// Both customize switches are sent as "true" whatever the look says; ApplyLook's second set brings
// back those that are off.
Params KeyParams(const Look& look, const ImageSource& logo, const ImageSource& background) {
  Params params = {
      {"login_title", SetValue(look, "custom_login_title")},
      {"weather_info", SetValue(look, "weather_info")},
      {"login_style", SetValue(look, "login_style")},
      {"enable_logo_customize", "true"},
      {"logo_position", SetValue(look, "login_logo_position")},
      {"enable_background_customize", "true"},
      {"background_position", SetValue(look, "login_background_position")},
      {"background_color", SetValue(look, "login_background_color")},
      {"only_background_color", Switch(look, "login_only_bgcolor")},
  };
  // An empty type means that no source was chosen, so the type and path are left out together.
  if (!logo.type.empty()) {
    params.insert(params.end(), {{"logo_type", logo.type}, {"logo_path", logo.name}});
  }
  if (!background.type.empty()) {
    params.insert(params.end(),
                  {{"background_type", background.type}, {"background_path", background.name}});
  }
  return params;
}

void NoteMissingImages(const Look& look, std::vector<std::string>* notes) {
  // A missing image is noted only where the look would show it: with the background customized but
  // only its color in use, nothing is said about the background.
  if (SwitchIsOn(SetValue(look, "login_logo_customize")) && FindLookImage(look, kLogoRole) == nullptr) {
    notes->push_back("the look has no logo image: the logo installed now stays");
  }
  if (SwitchIsOn(SetValue(look, "login_background_customize")) &&
      !SwitchIsOn(SetValue(look, "login_only_bgcolor")) &&
      FindLookImage(look, kBackgroundRole) == nullptr) {
    notes->push_back("the look has no background image: the background installed now stays");
  }
}

}  // namespace

Status CheckLookToApply(const Look& look, const std::string& scratchDir) {
  for (const auto& key : look.keys) {
    const LookKey* known = FindLookKey(key.first);
    std::string why = known == nullptr ? "no login page key " + key.first
                                       : CheckKeyValue(*known, key.second);
    if (!why.empty()) return Status::Http(400, "the look is refused: " + why);
  }
  for (const LookRole* role : kLookRoles) {
    const LookImage* image = FindLookImage(look, *role);
    if (image == nullptr) continue;
    const std::string ext = LookImageExt(look, *role);
    std::string why = ImageSelectorUtils::CheckImageFile(image->path, ext, scratchDir);
    // This limit holds for the logo alone, and is tested only when the general check found nothing
    // wrong.
    if (why.empty() && role == &kLogoRole && !ImageSelectorUtils::CheckFileSize(image->path.c_str())) {
      why = "it holds more than the " + std::to_string(ImageSelectorUtils::kMaxLoginLogoBytes) +
            " bytes that a logo upload takes";
    }
    if (why.empty()) continue;
    // The image's private copy means nothing to whoever reads the answer.
    for (size_t at = why.find(image->path); at != std::string::npos; at = why.find(image->path)) {
      why.replace(at, image->path.size(), role->name + ext);
    }
    return Status::Http(400, std::string("the look is refused: its image ") + role->name + ": " + why);
  }
  return Status::Ok();
}

Status ApplyLook(const ModuleSet& modules, const std::string& user, const std::string& scratchDir,
                 const Look& look, std::vector<std::string>* notes) {
  Status status = Status::Ok();
  ImageSource logo, background;
  if (FindLookImage(look, kLogoRole) != nullptr) {
    status = Upload(modules, user, scratchDir, look, kLogoRole, &logo);
  }
  std::string defaultName = FindDefaultBackground(look);
  if (!defaultName.empty()) {
    // A matched default needs no upload: the set names it directly.
    background = {"default", defaultName};
  } else if (status.ok() && FindLookImage(look, kBackgroundRole) != nullptr) {
    status = Upload(modules, user, scratchDir, look, kBackgroundRole, &background);
    if (FindLookImage(look, kBackgroundHdRole) != nullptr) {
      notes->push_back("the high-resolution background is none of this appliance's default "
                       "backgrounds: the background is set without it");
    }
  }
  Json::Value data;
  if (status.ok()) status = Run(modules, LoginSet(user, KeyParams(look, logo, background)), scratchDir, &data);
  const std::string logoOn = Switch(look, "login_logo_customize");
  const std::string backgroundOn = Switch(look, "login_background_customize");
  // With the logo off and the background on, the second set sends "false" and "true". With both
  // on, the first set already left the right state and this one is skipped.
  if (status.ok() && (logoOn == "false" || backgroundOn == "false")) {
    Params switches = {{"enable_logo_customize", logoOn},
                       {"enable_background_customize", backgroundOn},
                       {"only_background_color", Switch(look, "login_only_bgcolor")}};
    status = Run(modules, LoginSet(user, switches), scratchDir, &data);
  }
  // These notes describe what stayed installed, so they are added only once the sets have
  // succeeded.
  if (status.ok()) NoteMissingImages(look, notes);
  return status;
}
