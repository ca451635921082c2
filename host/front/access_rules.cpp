// The table of rights of the front ends: one row per API method and image kind,
// and the least role that may call it. A method without a row is refused; a
// call of a method with rows whose image kind no row covers goes to the module
// for a signed-in caller, so that it answers its own error.
#include "front/access_rules.h"

#include <strings.h>

const char* const kAnonymousUser = "guest";

namespace {

enum class Role { kAnyone, kSignedIn, kAdmin };

// Which requests of a method a row covers, by the image API's `type` and `index`.
enum class Kinds {
  kAll,              // the method takes no image kind
  kLoginNoIndex,     // login_logo or login_background, no index: the installed image
  kLogin,            // login_logo or login_background
  kOwnWallpaper,     // background: the caller's own wallpaper history
};

struct Rule {
  const char* api;
  const char* method;
  Kinds kinds;
  Role role;
};

constexpr const char* kLoginApi = "VEXO.Core.Theme.Login";
constexpr const char* kImageApi = "VEXO.Core.Theme.Image";

// The login page needs the settings and the installed images before anyone signs in.
const Rule kRules[] = {
    {kLoginApi, "get",    Kinds::kAll,          Role::kAnyone},
    {kLoginApi, "set",    Kinds::kAll,          Role::kAdmin},
    {kImageApi, "get",    Kinds::kLoginNoIndex, Role::kAnyone},
    {kImageApi, "get",    Kinds::kLogin,        Role::kSignedIn},
    {kImageApi, "list",   Kinds::kLogin,        Role::kSignedIn},
    {kImageApi, "upload", Kinds::kLogin,        Role::kAdmin},
    {kImageApi, "get",    Kinds::kOwnWallpaper, Role::kSignedIn},
    {kImageApi, "list",   Kinds::kOwnWallpaper, Role::kSignedIn},
    {kImageApi, "upload", Kinds::kOwnWallpaper, Role::kSignedIn},
};

bool IsLoginKind(const std::string& type) {
  return strcasecmp(type.c_str(), "login_logo") == 0 ||
         strcasecmp(type.c_str(), "login_background") == 0;
}

bool Covers(Kinds kinds, const CallRequest& request) {
  if (kinds == Kinds::kAll) return true;
  const std::string* type = FindParam(request, "type");
  if (type == nullptr) return false;
  switch (kinds) {
    case Kinds::kLoginNoIndex:
      return IsLoginKind(*type) && FindParam(request, "index") == nullptr;
    case Kinds::kLogin:
      return IsLoginKind(*type);
    case Kinds::kOwnWallpaper:
      return strcasecmp(type->c_str(), "background") == 0;
    case Kinds::kAll:
      break;
  }
  return true;
}

bool Holds(const Caller& caller, Role role) {
  switch (role) {
    case Role::kAnyone:
      return true;
    case Role::kSignedIn:
      return caller.signedIn;
    case Role::kAdmin:
      return caller.signedIn && caller.admin;
  }
  return false;
}

}  // namespace

Access CheckAccess(const CallRequest& request, const Caller& caller) {
  bool known = false;   // the table has rows for the method
  bool placed = false;  // and one of them covers the request's image kind
  for (const Rule& rule : kRules) {
    if (request.api != rule.api || request.method != rule.method) continue;
    known = true;
    if (!Covers(rule.kinds, request)) continue;
    placed = true;
    if (Holds(caller, rule.role)) return Access::kAllowed;
  }
  // A kind that no row covers (none, or none of the three) names no one's data:
  // the module refuses it with its own answer, for a signed-in caller.
  if (known && !placed && caller.signedIn) return Access::kAllowed;
  return caller.signedIn ? Access::kForbidden : Access::kNotSignedIn;
}

bool ChangesState(const CallRequest& request) {
  return request.method == "set" || request.method == "upload";
}
