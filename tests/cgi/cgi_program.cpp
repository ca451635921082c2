// Running the CGI front end with its variables in a clean environment, so that
// nothing of the test's own environment reaches it.
#include "cgi_program.h"

#include "run_program.h"

#include <cstdlib>
#include <vector>

CgiAnswer RunCgi(const std::string& state, const CgiRequest& request) {
  const char* program = std::getenv("VEXO_WEBAPI");
  // env -i starts from an empty environment and takes NAME=value arguments up to the first one
  // that is not, which it runs. All variables must therefore be added before the program's path.
  std::vector<std::string> argv = {"/usr/bin/env", "-i", "GATEWAY_INTERFACE=CGI/1.1",
                                   "REQUEST_METHOD=" + request.method,
                                   "QUERY_STRING=" + request.query};
  if (request.method == "POST") {
    argv.push_back("CONTENT_LENGTH=" + std::to_string(request.body.size()));
  }
  if (!request.contentType.empty()) argv.push_back("CONTENT_TYPE=" + request.contentType);
  if (!request.user.empty()) argv.push_back("REMOTE_USER=" + request.user);
  if (!request.csrfToken.empty()) argv.push_back("HTTP_X_CSRF_TOKEN=" + request.csrfToken);
  argv.insert(argv.end(), {program != nullptr ? program : "", "cgi", "--state", state});
  if (!request.moduleDir.empty()) argv.insert(argv.end(), {"--modules", request.moduleDir});
  ProgramResult run = RunProgram(argv, request.body);

  CgiAnswer answer;
  answer.log = run.err;
  size_t headEnd = run.out.find("\r\n\r\n");
  // Without the empty line that ends the headers the status stays 0, which no expected status
  // matches. An unset VEXO_WEBAPI or a crash before any output ends here, with the reason in the
  // log.
  if (headEnd == std::string::npos) return answer;
  answer.status = 200;
  answer.body = run.out.substr(headEnd + 4);
  size_t start = 0;
  while (start < headEnd) {
    // The search always succeeds: the last header line ends at headEnd itself, after which start
    // is headEnd + 2 and the loop stops.
    size_t end = run.out.find("\r\n", start);
    std::string line = run.out.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      size_t valueStart = line.find_first_not_of(' ', colon + 1);
      std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
      // For "Status: 403 Forbidden" atoi reads 403 and stops at the space.
      if (name == "Status") answer.status = std::atoi(value.c_str());
      answer.headers[name] = value;
    }
    start = end + 2;
  }
  return answer;
}

std::string CgiQuery(const std::string& api, const std::string& method, const std::string& extra) {
  return "api=" + api + "&version=1&method=" + method + extra;
}
