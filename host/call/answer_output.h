// Writing an answer out to a descriptor: its CGI header block and its body, the
// body sent from the call's output file by the kernel where it is there.
#pragma once

#include "base/status.h"
#include "call/call_request.h"

#include <string>

// The answer's CGI header block: "Status: CODE REASON" first when the status is
// not 200, then the headers, each line ending in "\r\n", then the blank line.
std::string CgiHeaderText(const CallAnswer& answer);

// Writes the answer's body to `destFd`: `body`, or the bytes of `outputFd` that
// it points at, copied by the kernel without passing through memory of ours.
Status WriteBody(const CallAnswer& answer, int outputFd, int destFd);
// Writes all of `text` to `fd`.
Status WriteText(int fd, const std::string& text);
