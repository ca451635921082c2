// The CGI/1.1 side of one request: reading the call from the environment and
// standard input, and writing the answer as CGI output.
#pragma once

#include "call/call_runner.h"
#include "front/http_request.h"
#include "front/upload_files.h"

#include <cstddef>
#include <string>

// Reads QUERY_STRING, and for POST the body (CONTENT_TYPE, CONTENT_LENGTH, standard
// input: urlencoded, or multipart with files into `uploads`; an empty body adds
// nothing, whatever its type). A body over `bodyLimit` is refused before it is
// read. Returns 0, or the status of a host error (400, 413, and 507 or 500 when
// the body cannot be stored, with the cause on standard error) with `message`.
int ReadCgiFields(size_t bodyLimit, FormFields* fields, UploadFiles* uploads,
                  std::string* message);

// Writes `answer` to standard output: a Status line unless 200, the header lines
// as MakeAnswerHead says, a blank line and the body (from `outputFd` when it is
// in the call's output). False when standard output fails.
bool WriteCgiAnswer(const CallAnswer& answer, int outputFd, bool versionedUrl);
