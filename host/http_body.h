// Reads the body of a POST to /api for `serve`: urlencoded fields, or multipart
// with its text fields kept and its files streamed into temporary files.
#pragma once

#include "http_request.h"
#include "upload_files.h"

#include <httplib.h>

enum class BodyResult { kOk, kTooLarge, kBroken, kNotStored };

// Adds the body's fields to `fields` and its files to `uploads`. A body of any
// other type is read and dropped. Stops at `limit` bytes with kTooLarge. When a
// file cannot be stored (uploads->failure() says why) the rest of the body is
// still read, and dropped, and the result is kNotStored.
BodyResult ReadApiBody(const httplib::Request& request, const httplib::ContentReader& reader,
                       size_t limit, FormFields* fields, UploadFiles* uploads);
