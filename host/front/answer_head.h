// How an API call's answer goes out, the same for `serve` and `cgi`: its status,
// its header lines and its caching rule. Each front end then writes it its own way.
#pragma once

#include "call/call_request.h"

#include <string>
#include <utility>
#include <vector>

struct AnswerHead {
  int status = 200;
  std::string reason;
  std::string contentType;  // empty when there is no body
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type/-Length
};

// The query parameter by which a page marks an image URL as naming one version
// of the image (the login page adds the image's sequence number): such a download
// may be kept by the browser, any other answer of /api may not.
extern const char* const kVersionParam;

// The Content-Security-Policy of files that clients stored (the image
// downloads, the login images of the web root): nothing in them may run.
extern const char* const kSandboxPolicy;

// The head of `answer`. A module's own header lines pass through, except
// Content-Type (given apart) and Content-Length (the writer sets it from the
// body). Every answer says X-Content-Type-Options: nosniff. A download (a body
// in the module's output with status 200) gets
// "Cache-Control: private, max-age=86400" when `versionedUrl`, else "no-cache",
// and "Content-Security-Policy: sandbox"; anything else "no-store".
AnswerHead MakeAnswerHead(const CallAnswer& answer, bool versionedUrl);
