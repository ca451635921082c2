// The CGI front end: one request of a web server's CGI, answered with the same
// checks and answers as `serve`'s /api. The web server signs users in and
// passes the name on as REMOTE_USER (cgi_request.h says what is read).
//
// "set" and "upload" need POST and a non-empty X-CSRF-Token header of any
// value: there is no session here to hold a token, the web server's
// authentication stands in for it, and a browser cannot add a custom header to
// a request from another site without a CORS preflight, which this program
// never grants.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <string>

struct CgiSettings {
  std::string stateDir;   // made beforehand with `init`
  std::string moduleDir;
  size_t bodyLimit = 0;   // the largest body of a signed-in caller, in bytes
};

// Answers the request of this process's environment and standard input on
// standard output, whatever happens: a state whose view cannot be had in time
// is 503, a state or host that is not set up 500 (the cause on standard
// error). An error only when the answer could not be written.
Status AnswerCgiRequest(const CgiSettings& settings);
