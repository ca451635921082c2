// The host's call layer: one API call and its answer, the same for every front
// end.
//
//   call_request.h   the call as the module gets it and the answer as front ends
//                    send it on (CallRequest, CallAnswer), and the version rule
//   module_loader.h  loading modules and checking their tables
//   call_runner.h    running a call with standard output captured, and what
//                    the process does after each call
//   host_calls.h     the host's own calls, which workers run as they run a
//                    module's, for the routes under /host/ alone
//   module_output.h  reading an answer that the module wrote itself
//   host_error.h     the host's own error answers, in the JSON envelope of the
//                    module's (webapi.h writes both)
//   http_status.h    the reason phrases of HTTP statuses
//   answer_output.h  writing an answer's CGI head and body to a descriptor
//
// Uses: base, the host framework runtime (webapi), imageselector (where a
// user's preference folder is), JsonCpp. Knows nothing of HTTP requests,
// sessions, workers or the state's view.
#pragma once
