// Runs one API call in this process: builds the module's request, calls the
// handler with standard output captured, and turns the outcome into an answer.
// Used by `call`, by the workers of `serve` and by `cgi`.
#pragma once

#include "call/call_request.h"
#include "call/module_loader.h"

// Runs `request`. `outputFd` is a seekable file open for reading and writing,
// empty, that receives whatever the module writes to standard output. Answers
// with a host error body: 400 for a user name that IsSafeUserName refuses, 404
// when no module serves the method, 500 when the handler throws or ends without
// an answer, 502 when the module's own output is not a CGI answer.
CallAnswer RunCall(const ModuleSet& modules, const CallRequest& request, int outputFd);

// The module's request for `request`, as RunCall hands it over: the text
// parameters but those whose names end in "_tmp", then each file as its field
// (the file's name) and the field plus "_tmp" (the path of its copy), so that
// a file's parameters are always the host's own.
VEXO::APIRequest ModuleRequestOf(const CallRequest& request);
