// Turns the fields of a web request (query string and body, already decoded) into
// one API call. Shared by `serve` and `cgi`, so both read requests alike.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "front/form_fields.h"

#include <string>
#include <vector>

// Fills `request` from `fields` and `files`, or refuses them with a 400 status
// that says why: `api`, `version` and `method` must be present and not empty,
// and `version` a decimal number (ReadNumber) that fits an int. They are not
// passed on as parameters. A file is taken only in the upload field of its
// method (UploadFieldOf); any other file is refused, since the module would
// read its name as a parameter that the access rules, which read text fields,
// never saw. A name given twice keeps its last value, so the access rules and
// the module see the same one. Text fields whose names end in "_tmp" are
// dropped, and so is a text field named like the uploaded file's field: only
// the host names files. `request.user` is left for the caller.
Status BuildCallRequest(const FormFields& fields, std::vector<CallRequest::File> files,
                        CallRequest* request);

// The form field in which `method` of `api` takes a file ("upload_image" for the
// image upload), or null for a method that takes none.
const char* UploadFieldOf(const std::string& api, const std::string& method);

// True when the request carries the parameter `name`.
bool HasParam(const CallRequest& request, const std::string& name);
