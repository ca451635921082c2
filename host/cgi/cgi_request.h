// Reading one CGI/1.1 request: who calls and how, from the environment, and
// its fields, from QUERY_STRING and the body on standard input.
#pragma once

#include "base/status.h"
#include "front/call_check.h"
#include "front/form_fields.h"
#include "front/upload_files.h"

#include <cstddef>
#include <string>

// The caller from REMOTE_USER, set by the web server's own authentication: a
// signed-in user, an administrator when the user store of `stateDir` says so.
// Without it the caller is anonymous and `user` is kAnonymousUser. `post` from
// REQUEST_METHOD, and the proof of a change from a non-empty HTTP_X_CSRF_TOKEN.
// A 400 status when REMOTE_USER cannot be a user name.
Status ReadCgiCaller(const std::string& stateDir, RequestContext* context, std::string* user);

// Reads QUERY_STRING, and for POST the body (CONTENT_TYPE, CONTENT_LENGTH,
// standard input: urlencoded, or multipart with files into `uploads`; an empty
// body adds nothing, whatever its type). A body over `bodyLimit`, or over
// kAnonymousBodyLimit for a caller that is not signed in, is refused before it
// is read: 413, or 401 for the anonymous caller (signing in is what would
// help). Other refusals: 400 for a bad CONTENT_LENGTH or a body that cannot be
// read, 507 or 500 when the body cannot be stored, with the cause on standard
// error.
Status ReadCgiFields(const Caller& caller, size_t bodyLimit, FormFields* fields,
                     UploadFiles* uploads);
