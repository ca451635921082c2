// Runs one API call in this process: builds the module's request, calls the
// handler with standard output captured, and turns the outcome into an answer.
// Used by `call`, by the workers of `serve` and by `cgi`.
#pragma once

#include "base/status.h"
#include "call/module_loader.h"

#include <string>
#include <utility>
#include <vector>

struct CallRequest {
  struct File {
    std::string field;     // the form field, e.g. "upload_image"
    std::string fileName;  // the file's name as the client sent it
    std::string tmpPath;   // a temporary copy of its contents, owned by the caller
  };
  std::string api;
  int version = 0;
  std::string method;
  // Text parameters as the client sent them. Any whose name ends in "_tmp" is
  // dropped: only the host names temporary files.
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<File> files;
  // A name accepted by ImageSelectorUtils::IsSafeUserName.
  std::string user;
};

// One answer, CGI style. `status` is 200 for an envelope or a download, or what
// the module's own "Status:" header line says. `headers` are the other header
// lines in order (for a download: Content-Type, Content-Length, ...). The body is
// `bodyLength` bytes of `outputFd` from `bodyOffset` when `bodyInOutput`, else
// `body` (the JSON envelope, or a host error).
struct CallAnswer {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // True for a success envelope, and for the module's own output with status 200
  // (a download); false for an error envelope, a host error or a 404.
  bool success = false;
  bool bodyInOutput = false;
  long long bodyOffset = 0;
  long long bodyLength = 0;
};

// Runs `request`. `outputFd` is a seekable file open for reading and writing,
// empty, that receives whatever the module writes to standard output. Answers
// with a host error body: 400 for a user name that IsSafeUserName refuses, 404
// when no module serves the method, 500 when the
// handler throws or ends without an answer, 502 when the module's own output is
// not a CGI answer.
CallAnswer RunCall(const ModuleSet& modules, const CallRequest& request, int outputFd);

// A host error answer: {"success":false,"error":{"code":STATUS,"message":...}},
// with Content-Type: application/json.
CallAnswer HostErrorAnswer(int status, const std::string& message);

// The answer's CGI header block: "Status: CODE REASON" first when the status is
// not 200, then the headers, each line ending in "\r\n", then the blank line.
std::string CgiHeaderText(const CallAnswer& answer);

// Writes the answer's body to `destFd`: `body`, or the bytes of `outputFd` that
// it points at, copied by the kernel without passing through memory of ours.
Status WriteBody(const CallAnswer& answer, int outputFd, int destFd);
// Writes all of `text` to `fd`.
Status WriteText(int fd, const std::string& text);
