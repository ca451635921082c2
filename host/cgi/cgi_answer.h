// Writing the answer of a CGI request to standard output.
#pragma once

#include "base/status.h"
#include "call/call_request.h"

// Writes `answer`: a Status line unless 200, the header lines as
// MakeAnswerHead says with Content-Length, a blank line and the body (from
// `outputFd` when it is in the call's output). An error when standard output
// fails.
Status WriteCgiAnswer(const CallAnswer& answer, int outputFd, bool versionedUrl);
