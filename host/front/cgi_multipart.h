// Reads a multipart/form-data body for the CGI front end. The body is first
// spooled from standard input into a nameless file, then walked through a
// read-only mapping, each uploaded file copied into its own temporary file, so
// that no upload is ever held whole in the process's memory.
#pragma once

#include "front/form_fields.h"
#include "front/upload_files.h"

#include <string>

// The boundary parameter of a multipart/form-data Content-Type, or "".
std::string MultipartBoundary(const std::string& contentType);

// Parses the `size` bytes at `data` (which may be null when `size` is 0): text
// fields go to `fields`, files to `uploads`. False when the body is not well
// formed (an empty one is not) or a file cannot be written.
bool ParseMultipart(const char* data, size_t size, const std::string& boundary,
                    FormFields* fields, UploadFiles* uploads);
