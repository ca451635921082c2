// A look as JSON, the one form that the snapshot index and an archive's
// manifest share:
//
//   {"keys": {"custom_login_title": "Welcome", ...},
//    "images": {"logo": {"sha256": "9f86...", "size": 5120}, ...}}
#pragma once

#include "base/status.h"
#include "theme/look.h"

#include <json/json.h>

// The look's keys and images (their paths are left out).
Json::Value LookToJson(const Look& look);

// Reads `json` into `look`, holding it to its form: an object with exactly the
// members "keys" and "images"; every key one of look_keys.h, with a string
// value of at most 4096 bytes; every image one of the roles of look.h, an
// object with exactly "sha256" (64 lower-case hexadecimal digits) and "size"
// (a whole number from 1 to kMaxLookImageBytes); a high-resolution background
// only beside a background. The values themselves are not judged (look_keys.h
// does that where a look is applied). Paths are left empty. An error says what
// is wrong, naming `where`.
Status LookFromJson(const Json::Value& json, const std::string& where, Look* look);

// True for 64 lower-case hexadecimal digits.
bool IsSha256Hex(const std::string& text);

// Parses `text` as one JSON value: duplicate members, trailing bytes and
// nesting deeper than a few levels are refused.
Status ParseStrictJson(const std::string& text, const std::string& where, Json::Value* value);

// `value` as indented JSON text ending in a newline.
std::string JsonText(const Json::Value& value);
