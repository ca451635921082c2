// Turns the fields of a web request (query string and body, already decoded) into
// one API call. Shared by `serve` and `cgi`, so both read requests alike.
#pragma once

#include "call/call_runner.h"
#include "call/module_loader.h"
#include "front/access_rules.h"
#include "front/form_fields.h"

#include <string>
#include <utility>
#include <vector>

// Fills `request` from `fields` and `files`, or says why it cannot (a 400 answer):
// `api`, `version` and `method` must be present and not empty, and `version` must
// be decimal digits that fit an int. They are not passed on as parameters.
// A file is taken only in the upload field of its method (UploadFieldOf); any
// other file is refused, since the module would read its name as a parameter
// that the access rules, which read text fields, never saw.
// A name given twice keeps its last value, so the access rules and the module see
// the same one. Text fields whose names end in "_tmp" are dropped, and so is a
// text field named like the uploaded file's field: only the host names files.
// `request.user` is left for the caller.
bool BuildCallRequest(const FormFields& fields, std::vector<CallRequest::File> files,
                      CallRequest* request, std::string* error);

// The form field in which `method` of `api` takes a file ("upload_image" for the
// image upload), or null for a method that takes none.
const char* UploadFieldOf(const std::string& api, const std::string& method);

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
// that is proven (403). Returns 0 when the call may run, else the status, with
// `message` saying why.
int CheckCall(const ModuleSet& modules, const CallRequest& request, const RequestContext& context,
              std::string* message);

// True when the request carries the parameter `name`.
bool HasParam(const CallRequest& request, const std::string& name);
