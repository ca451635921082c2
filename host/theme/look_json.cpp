// The look's JSON form, read strictly: the same reader serves the snapshot
// index, which the host writes, and a manifest, which anyone may have written.
#include "theme/look_json.h"

#include "theme/look_keys.h"

#include <initializer_list>
#include <memory>

namespace {

// Converts a look to JSON and back. Text goes through ParseStrictJson first, and LookFromJson then
// checks the parsed value from the outside in: the two members, the keys, the images, and last the
// rule that ties the two backgrounds together. Reading stops at the first error and may leave the
// look partly filled, so a caller must not use it unless the status is Ok. Errors here carry the
// caller's `where` but no HTTP status, which the archive reader adds.
constexpr size_t kMaxStoredValueBytes = 4096;

Status Refuse(const std::string& where, const std::string& why) {
  return Status::Error(where + ": " + why);
}

// Every member of `object` is one of `names`, and each of those is there.
bool HasExactly(const Json::Value& object, std::initializer_list<const char*> names) {
  // Equal counts plus the presence of each name rule out strangers: {"keys", "images", "x"} fails
  // by its count of 3, and {"keys", "x"} fails in the loop.
  if (!object.isObject() || object.size() != names.size()) return false;
  for (const char* name : names) {
    if (!object.isMember(name)) return false;
  }
  return true;
}

Status ReadKeys(const Json::Value& keys, const std::string& where, Look* look) {
  if (!keys.isObject()) return Refuse(where, "\"keys\" is not an object");
  for (const std::string& name : keys.getMemberNames()) {
    if (FindLookKey(name) == nullptr) return Refuse(where, "no login page key \"" + name + "\"");
    const Json::Value& value = keys[name];
    // The type is tested first because asString would also convert a number or a boolean, so 5
    // would pass as "5".
    if (!value.isString() || value.asString().size() > kMaxStoredValueBytes) {
      // The limit is written out in this text, so it has to be changed together with
      // kMaxStoredValueBytes.
      return Refuse(where, "the key " + name + " has no text value of at most 4096 bytes");
    }
    look->keys[name] = value.asString();
  }
  return Status::Ok();
}

Status ReadImage(const Json::Value& image, const std::string& role, const std::string& where,
                 Look* look) {
  if (!HasExactly(image, {"sha256", "size"})) {
    return Refuse(where, "the image " + role + " is not an object of \"sha256\" and \"size\"");
  }
  if (!image["sha256"].isString() || !IsSha256Hex(image["sha256"].asString())) {
    return Refuse(where, "the image " + role + " has no SHA-256 of 64 lower-case hexadecimal digits");
  }
  const Json::Value& size = image["size"];
  if (!size.isIntegral() || size.asLargestInt() < 1 || size.asLargestInt() > kMaxLookImageBytes) {
    return Refuse(where, "the size of the image " + role + " is not a whole number from 1 to " +
                             std::to_string(kMaxLookImageBytes));
  }
  look->images[role] = {image["sha256"].asString(), size.asInt64(), ""};
  return Status::Ok();
}

}  // namespace

// Upper-case digits are refused because digests are compared as plain text, for instance with
// sha.Hex() when an archive is read; one spelling keeps equal digests equal.
bool IsSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Json::Value LookToJson(const Look& look) {
  Json::Value json(Json::objectValue);
  // Set to an empty object up front, as "images" is below, so that a look without keys still
  // writes "keys": {}. Without it the member would be missing and LookFromJson would refuse the
  // result.
  json["keys"] = Json::Value(Json::objectValue);
  for (const auto& key : look.keys) json["keys"][key.first] = key.second;
  json["images"] = Json::Value(Json::objectValue);
  for (const auto& image : look.images) {
    Json::Value& out = json["images"][image.first];
    out["sha256"] = image.second.sha256;
    // JsonCpp's 64-bit type may be long rather than long long, and then the assignment without the
    // cast would be ambiguous.
    out["size"] = static_cast<Json::Int64>(image.second.size);
  }
  return json;
}

Status LookFromJson(const Json::Value& json, const std::string& where, Look* look) {
  *look = Look();
  if (!HasExactly(json, {"keys", "images"})) {
    return Refuse(where, "a look is an object of \"keys\" and \"images\"");
  }
  Status status = ReadKeys(json["keys"], where, look);
  const Json::Value& images = json["images"];
  // Tested before getMemberNames, which JsonCpp allows on objects and null but not on other types.
  if (status.ok() && !images.isObject()) status = Refuse(where, "\"images\" is not an object");
  if (!status.ok()) return status;
  for (const std::string& role : images.getMemberNames()) {
    if (FindLookRole(role) == nullptr) return Refuse(where, "no image role \"" + role + "\"");
    status = ReadImage(images[role], role, where, look);
    if (!status.ok()) return status;
  }
  // Checked after the loop, when the roles have all been read, so the order of the members in the
  // JSON does not matter.
  if (FindLookImage(*look, kBackgroundHdRole) != nullptr &&
      FindLookImage(*look, kBackgroundRole) == nullptr) {
    return Refuse(where, "a high-resolution background without a background");
  }
  return Status::Ok();
}

Status ParseStrictJson(const std::string& text, const std::string& where, Json::Value* value) {
  Json::CharReaderBuilder builder;
  // Strict mode turns off JsonCpp's leniency, so comments, duplicate members and text after the
  // value are errors.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["stackLimit"] = 16;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), value, &errors)) {
    // JsonCpp spreads its report over several lines; joining them keeps the status message on one
    // line.
    for (char& c : errors) {
      if (c == '\n') c = ' ';
    }
    while (!errors.empty() && errors.back() == ' ') errors.pop_back();
    return Refuse(where, "not JSON: " + errors);
  }
  return Status::Ok();
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return Json::writeString(builder, value) + "\n";
}
