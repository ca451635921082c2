// `vexo-webapi cgi` run once as a web server runs a CGI program: a clean
// environment of CGI variables, the body on standard input, and the answer
// read back from its standard output.
#pragma once

#include <map>
#include <string>

struct CgiRequest {
  std::string method = "GET";
  std::string query;
  std::string contentType;  // CONTENT_TYPE, when not empty
  std::string body;         // standard input; CONTENT_LENGTH is its size for a POST
  std::string user;         // REMOTE_USER, when not empty
  std::string csrfToken;    // HTTP_X_CSRF_TOKEN, when not empty
  std::string moduleDir;    // --modules, when not empty
};

struct CgiAnswer {
  int status = 0;  // from the Status line, else 200; 0 when the output is no CGI answer
  std::map<std::string, std::string> headers;  // by the name as written
  std::string body;
  std::string log;  // what the program wrote to standard error
};

// Runs the program of $VEXO_WEBAPI with `cgi --state STATE`.
CgiAnswer RunCgi(const std::string& state, const CgiRequest& request);

// An urlencoded query of `api` version 1 `method`, with `extra` ("&type=x") after it.
std::string CgiQuery(const std::string& api, const std::string& method,
                     const std::string& extra = "");
