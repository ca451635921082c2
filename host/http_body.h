// Reads the body of a POST to /api for `serve`: urlencoded fields, or multipart
// with its text fields kept and its files streamed into temporary files.
#pragma once

#include "http_request.h"
#include "upload_files.h"

#include <httplib.h>

enum class BodyResult { kOk, kTooLarge, kBroken };

// True when the request announces a body: a Content-Length above 0, or a
// Transfer-Encoding. A request with neither has no body, though httplib's
// reader would wait for one until the client ends the connection.
bool HasBody(const httplib::Request& request);

// Adds the body's fields to `fields` and its files to `uploads`. A body of any
// other type is read and dropped; a request without a body (HasBody) adds
// nothing, whatever its type. Stops at `limit` bytes with kTooLarge.
BodyResult ReadApiBody(const httplib::Request& request, const httplib::ContentReader& reader,
                       size_t limit, FormFields* fields, UploadFiles* uploads);
