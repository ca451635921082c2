// The checks before a call, in the order that tells the client the most.
#include "front/call_check.h"

// The caller's rights come before the form of the request: a client that is not signed in and
// sends "set" by GET hears 401, not that the method needs POST.
Status CheckRights(Access access, bool changesState, const RequestContext& context) {
  switch (access) {
    case Access::kAllowed:
      break;
    case Access::kNotSignedIn:
      return Status::Http(401, "sign in first");
    case Access::kForbidden:
      return Status::Http(403, "not allowed for this user");
  }
  if (changesState && !(context.post && context.proven)) {
    return Status::Http(403, context.post ? "the X-CSRF-Token header is missing or wrong"
                                          : "this method needs POST");
  }
  return Status::Ok();
}

// The lookup comes first, so a method that no module serves answers 404 even to a client that is
// not signed in. Only the lookup's result counts here; the handler is not called.
Status CheckCall(const ModuleSet& modules, const CallRequest& request,
                 const RequestContext& context) {
  APIHandler handler = nullptr;
  ModuleSet::Lookup lookup = modules.Find(request.api, request.version, request.method, &handler);
  if (lookup != ModuleSet::Lookup::kFound) return Status::Http(404, LookupFailure(lookup));
  return CheckRights(CheckAccess(request, context.caller), ChangesState(request), context);
}
