// The checks that a front end makes before it runs a call: the method exists,
// the caller may call it, and a change comes the way changes must come.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "call/module_loader.h"
#include "front/access_rules.h"

// What a front end knows of a request besides its fields.
struct RequestContext {
  Caller caller;
  bool post = false;
  // The request proves that it comes from our own pages: for `serve` the
  // session's CSRF token in X-CSRF-Token, for `cgi` a non-empty X-CSRF-Token.
  bool proven = false;
};

// The checks made before any call runs, in order: a method that no module
// serves (404), the access rules (401, 403), and for "set" and "upload" a POST
// that is proven (403). Ok when the call may run, else the HTTP status and why.
Status CheckCall(const ModuleSet& modules, const CallRequest& request,
                 const RequestContext& context);

// The rights part of CheckCall, for any request that the access rules or a
// route's own rule have judged `access`: 401, 403, and for a request that
// `changesState` a POST that is proven (403). Ok when it may run.
Status CheckRights(Access access, bool changesState, const RequestContext& context);
