// The routes under /host/ of `serve`: the host's own operations, each one a
// host call (call/host_calls.h) that a worker runs as it runs a module's call.
// The one table of them is in host_routes.cpp. A row names the HTTP method,
// the path, in which a segment "{name}" takes whatever one segment the request
// has there as the call's parameter `name`, the host call, who may use it, and
// the form field of the one file it takes. A POST route changes state: it
// runs only with the session's CSRF token, as the module's set does.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "front/call_check.h"
#include "front/form_fields.h"

#include <string>
#include <vector>

struct HostRoute {
  const char* method;       // "GET" (which takes HEAD too) or "POST"
  const char* path;         // "/host/theme/snapshots/{id}"
  const char* api;          // the host call's api name and method
  const char* call;
  bool adminOnly;           // else any signed-in user
  const char* uploadField;  // the multipart field of its file; null: it takes none
};

// True for a path under /host/, which only the host routes answer.
bool IsHostPath(const std::string& path);

enum class HostRouteMatch { kFound, kNoPath, kOtherMethod };

// The row of `method` for the decoded `path`: kFound with `*route` and the
// segments its "{name}" parts took in `*pathParams`; kOtherMethod when rows
// have the path for other methods only, which go to `*allowed` ("GET, HEAD").
HostRouteMatch FindHostRoute(const std::string& method, const std::string& path,
                             const HostRoute** route, FormFields* pathParams,
                             std::string* allowed);

// Who may use `route`: CheckRights with the row's rule, and for a POST the
// CSRF token.
Status CheckHostRoute(const HostRoute& route, const RequestContext& context);

// The host call of `route`: its api and method, the parameters of `fields`
// (query and body, the last value of each name) and then of `pathParams`,
// which win, and the `files`, refused with 400 unless the route takes a file
// and each is in its field. `request.user` is left for the caller.
Status BuildHostCall(const HostRoute& route, const FormFields& pathParams,
                     const FormFields& fields, std::vector<CallRequest::File> files,
                     CallRequest* request);
