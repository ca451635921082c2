// Reads the body of a POST to /api for `serve`: urlencoded fields, or multipart
// with its text fields kept and its files streamed into temporary files.
#pragma once

#include "front/access_rules.h"
#include "front/form_fields.h"
#include "front/upload_files.h"

#include <httplib.h>

enum class BodyResult { kOk, kTooLarge, kBroken, kNotStored };

// True when the request announces a body: a Content-Length above 0, or a
// Transfer-Encoding. A request with neither has no body, though httplib's
// reader would wait for one until the client ends the connection.
bool HasBody(const httplib::Request& request);

// Adds the body's fields to `fields` and its files to `uploads`. A body of any
// other type is read and dropped; a request without a body (HasBody) adds
// nothing, whatever its type. Stops at `limit` bytes with kTooLarge. When a
// file cannot be stored (uploads->failure() says why) the rest of the body is
// still read, and dropped, and the result is kNotStored.
BodyResult ReadApiBody(const httplib::Request& request, const httplib::ContentReader& reader,
                       size_t limit, FormFields* fields, UploadFiles* uploads);

// For a client without a session: 0 when the request's body may be read, else
// the status that refuses it unread. A body over kAnonymousBodyLimit is 401 on
// /api (signing in is what would help) and 413 elsewhere; a body of unknown
// length (chunked) is 401 on /api and 411 elsewhere, since its size cannot be
// known before it is stored.
int AnonymousBodyRefusal(const httplib::Request& request);
