// The table of the host routes, and matching a request against it.
#include "http/host_routes.h"

#include "shares/share_calls.h"
#include "theme/theme_calls.h"

#include <cstring>

namespace {

// Each row gives the method, the path with its {parameters}, the API and call it runs, whether it
// is for administrators only, and the one field that may carry a file (null for none).
// FindHostRoute prefers the most literal path, so a specific row need not stand before a general
// one.
const HostRoute kHostRoutes[] = {
    {"GET",  "/host/theme/snapshots",               kThemeHostApi, "list",    true, nullptr},
    {"GET",  "/host/theme/snapshots/{id}",          kThemeHostApi, "show",    true, nullptr},
    {"GET",  "/host/theme/snapshots/{id}/{role}",   kThemeHostApi, "image",   true, nullptr},
    {"POST", "/host/theme/snapshots/{id}/restore",  kThemeHostApi, "restore", true, nullptr},
    {"GET",  "/host/theme/snapshots/{id}/export",   kThemeHostApi, "export",  true, nullptr},
    {"GET",  "/host/theme/export",                  kThemeHostApi, "export",  true, nullptr},
    {"POST", "/host/theme/import",                  kThemeHostApi, "import",  true, "archive"},
    {"GET",  "/host/shares",                        kSharesHostApi, "shares",    false, nullptr},
    {"GET",  "/host/shares/folder",                 kSharesHostApi, "folder",    false, nullptr},
    {"GET",  "/host/shares/image",                  kSharesHostApi, "image",     false, nullptr},
    {"GET",  "/host/shares/thumbnail",              kSharesHostApi, "thumbnail", false, nullptr},
};

// "/host/shares" gives "host" and "shares". A trailing slash adds an empty last segment, so
// "/host/shares/" does not match that row. `path` must not be empty, as substr(1) would then
// throw.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 1;  // past the leading "/"
  for (;;) {
    size_t slash = path.find('/', start);
    // At the last segment `slash` is npos, and substr cuts the oversized length to what is left.
    segments.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return segments;
    start = slash + 1;
  }
}

// The rows' paths, split once, in the rows' order.
const std::vector<std::vector<std::string>>& RowSegments() {
  // A local static is initialized once even when several threads arrive together, and is only read
  // afterwards.
  static const std::vector<std::vector<std::string>> split = [] {
    std::vector<std::vector<std::string>> made;
    for (const HostRoute& row : kHostRoutes) made.push_back(Segments(row.path));
    return made;
  }();
  return split;
}

bool IsParam(const std::string& segment) {
  // "{}" has no name to bind, so it counts as a literal.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Whether `path` fits the row's path `pattern`; the segments its parameters
// take go to `params`, and the count of its literal segments to `literals`.
bool Matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             FormFields* params, int* literals) {
  // A parameter takes exactly one segment, so the counts must be equal.
  if (pattern.size() != path.size()) return false;
  params->clear();
  *literals = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (IsParam(pattern[i])) {
      // A parameter never binds to nothing: "/host/theme/snapshots/" is not a snapshot with an
      // empty id.
      if (path[i].empty()) return false;
      params->emplace_back(pattern[i].substr(1, pattern[i].size() - 2), path[i]);
    } else if (pattern[i] == path[i]) {
      ++*literals;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Searching back from position 0 tests the prefix alone. "/host" without the final slash is not a
// host path.
bool IsHostPath(const std::string& path) { return path.rfind("/host/", 0) == 0; }

// Picks the best-fitting rows by path first and only then looks at the method, so a known path
// asked with the wrong method is told apart from an unknown one. `route` and `pathParams` are set
// only for kFound; `allowed` is the full list only for kOtherMethod.
HostRouteMatch FindHostRoute(const std::string& method, const std::string& path,
                             const HostRoute** route, FormFields* pathParams,
                             std::string* allowed) {
  const std::string asked = method == "HEAD" ? "GET" : method;
  const std::vector<std::string> segments = Segments(path);
  // The rows that fit best: those with the most literal segments, so that
  // ".../{id}/restore" is not taken for ".../{id}/{role}".
  const std::vector<std::vector<std::string>>& rows = RowSegments();
  std::vector<std::pair<const HostRoute*, FormFields>> best;
  int bestLiterals = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    FormFields params;
    int literals = 0;
    // For "/host/theme/snapshots/7/restore" the {role} row fits with 3 literals and the restore
    // row with 4, so only the latter stays. A GET there is then kOtherMethod with "POST" allowed,
    // not an image named "restore".
    if (!Matches(rows[i], segments, &params, &literals) || literals < bestLiterals) {
      continue;
    }
    // Ties are kept together, so rows that share a path but differ in method can all be tried
    // below.
    if (literals > bestLiterals) best.clear();
    bestLiterals = literals;
    best.emplace_back(&kHostRoutes[i], std::move(params));
  }
  allowed->clear();
  for (auto& fit : best) {
    if (asked == fit.first->method) {
      *route = fit.first;
      *pathParams = std::move(fit.second);
      return HostRouteMatch::kFound;
    }
    *allowed += (allowed->empty() ? "" : ", ") +
                std::string(std::strcmp(fit.first->method, "GET") == 0 ? "GET, HEAD"
                                                                       : fit.first->method);
  }
  return best.empty() ? HostRouteMatch::kNoPath : HostRouteMatch::kOtherMethod;
}

// Works out the caller's access from the row alone and leaves the verdict to CheckRights. A
// visitor who is not signed in is kept apart from a user who lacks the administrator flag.
Status CheckHostRoute(const HostRoute& route, const RequestContext& context) {
  const Caller& caller = context.caller;
  bool allowed = caller.signedIn && (caller.admin || !route.adminOnly);
  Access access = allowed ? Access::kAllowed
                          : caller.signedIn ? Access::kForbidden : Access::kNotSignedIn;
  return CheckRights(access, std::strcmp(route.method, "POST") == 0, context);
}

// Checks all files before touching `request`, so a refused upload leaves it as it was.
Status BuildHostCall(const HostRoute& route, const FormFields& pathParams,
                     const FormFields& fields, std::vector<CallRequest::File> files,
                     CallRequest* request) {
  for (const auto& file : files) {
    // This must come before the comparison below, which needs a field name that is not null.
    if (route.uploadField == nullptr) return Status::Http(400, "this route takes no file");
    if (file.field != route.uploadField) {
      return Status::Http(400, std::string("this route takes a file only in the field ") +
                                   route.uploadField);
    }
  }
  request->api = route.api;
  request->version = 1;
  request->method = route.call;
  request->hostCall = true;
  for (const auto& field : fields) SetParam(request, field.first, field.second);
  for (const auto& param : pathParams) SetParam(request, param.first, param.second);
  request->files = std::move(files);
  return Status::Ok();
}
