// The body of a request to `serve` as httplib hands it over, read into fields
// and upload files by the front ends' one reader (front/request_body.h).
#pragma once

#include "base/status.h"
#include "front/form_fields.h"
#include "front/upload_files.h"

#include <httplib.h>

#include <cstddef>

// True when the request announces a body: a Content-Length above 0, or a
// Transfer-Encoding. A request with neither has no body, though httplib's
// reader would wait for one until the client ends the connection.
bool HasBody(const httplib::Request& request);

// The fields of the request's target (its query) and of its body, in that
// order, and the body's files in `uploads`. A body announced larger than
// `limit` is refused unread (413); one without a body (HasBody) adds nothing,
// whatever its type; a Content-Length that is not a number is 400. Otherwise
// what RequestBody::Finish says. After a refusal the rest of the body may still
// be on its way: the connection must end with the answer.
Status ReadRequestFields(const httplib::Request& request, const httplib::ContentReader& reader,
                         size_t limit, FormFields* fields, UploadFiles* uploads);

// For a client without a session: Ok when the request's body may be read, else
// the refusal that answers it unread. A body over kAnonymousBodyLimit is 401 on
// /api (signing in is what would help) and 413 elsewhere; a body of unknown
// length (chunked) is 401 on /api and 411 elsewhere, since its size cannot be
// known before it is stored; a Content-Length that is not a number is 400.
Status AnonymousBodyRefusal(const httplib::Request& request);
