// The host's CGI layer: one request of a web server's CGI.
//
//   cgi_front.h    the request from start to end
//   cgi_request.h  reading it: the caller from the environment, the fields from
//                  QUERY_STRING and standard input
//   cgi_answer.h   answering it on standard output
//
// Uses: front, state (the view, the user store).
#pragma once
