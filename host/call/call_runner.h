// Runs one API call in this process: builds the module's request, calls the
// handler with standard output captured, and turns the outcome into an answer.
// Used by `call`, by the workers of `serve` and by `cgi`.
#pragma once

#include "call/call_request.h"
#include "call/module_loader.h"

#include "unique_fd.h"

#include <functional>

// Runs `request`. `outputFd` is a seekable file open for reading and writing,
// empty, that receives whatever the module writes to standard output. Answers
// with a host error body: 400 for a user name that IsSafeUserName refuses, 404
// when no module serves the method, 500 when the handler throws or ends without
// an answer, 502 when the module's own output is not a CGI answer.
//
// The settings library reads each file at most once for the call (QLIBCCallCacheBegin),
// so the call sees the settings as they were when it began, or as it wrote them.
//
// With `download` given, a file that the module sends as its whole answer
// (APIDownload::Output) is not copied into the output: `*download` becomes the
// opened file itself, and the answer's body is its bodyLength bytes from
// bodyOffset (bodyInOutput is true); what the module writes after it is not part
// of the answer. When the module wrote something before it, the file goes into
// the output as it would without `download`; a second file in one call is
// refused (Output fails). Without `download`, or when `*download` stays empty,
// a body in a file is in `outputFd`.
CallAnswer RunCall(const ModuleSet& modules, const CallRequest& request, int outputFd,
                   UniqueFd* download = nullptr);

// What this process does after each call whose handler returned, given the
// call and its answer: `serve`'s workers, `cgi` and `call` record the login
// look after a set (theme/snapshot_recorder.h). RunCall calls it, on the
// calling thread, once the answer is made, and nothing it does changes the
// answer. Set it before calls run; an empty function means none.
using CallObserver = std::function<void(const CallRequest& request, const CallAnswer& answer)>;
void SetCallObserver(CallObserver observer);

// The module's request for `request`, as RunCall hands it over: the text
// parameters but those whose names end in "_tmp", then each file as its field
// (the file's name) and the field plus "_tmp" (the path of its copy), so that
// a file's parameters are always the host's own.
VEXO::APIRequest ModuleRequestOf(const CallRequest& request);
