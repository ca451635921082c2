// The access log of `serve`: one line for each answered request on standard
// error, e.g.
//
//   2024-05-01T12:00:00 127.0.0.1 alice "GET /api?api&version&method" 200 512 3.1ms
//
// local time, client address, the signed-in user or "-", the method and the
// target with the names of the query's fields but never their values, the
// status, the body's bytes and the time the answer took.
#pragma once

#include "http/http_request.h"

#include <chrono>
#include <string>

// `target` (path and query as sent) with the query's values left out:
// "/api?api=x&type=y" is "/api?api&type". The path stays as sent, encoded.
std::string LoggedTarget(const std::string& target);

// The lines of one HTTP thread, gathered while a turn of its loop answers
// requests and written at the turn's end, a few kilobytes a write: a line a
// request would cost a system call each. Lines stay whole, however many
// threads write at once.
class AccessLog {
 public:
  ~AccessLog() { Flush(); }

  // The line of `request`, answered with `status` and a body of `bytes`, made
  // by `user` (null for nobody signed in), which took `elapsed`.
  void Add(const HttpRequest& request, int status, long long bytes, const char* user,
           std::chrono::steady_clock::duration elapsed);
  // Writes the lines gathered so far.
  void Flush();

 private:
  std::string lines_;
  std::string line_;  // the line being made
};
