// A real lighttpd for one test: its own configuration in the test's folder,
// listening on a free loopback port, running a CGI program at /api behind HTTP
// Basic authentication, and stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class LighttpdServer {
 public:
  // `folder` must exist; the configuration, the web root, the logs and the
  // request bodies that lighttpd buffers stay inside it. `cgiProgram` is run for
  // every request to /api; `userFile` holds "user:password" lines.
  LighttpdServer(std::string folder, std::string cgiProgram, std::string userFile);
  ~LighttpdServer();
  LighttpdServer(const LighttpdServer&) = delete;
  LighttpdServer& operator=(const LighttpdServer&) = delete;

  // Starts the server and waits until it accepts connections. Empty on success,
  // else why it did not start (with lighttpd's error log).
  std::string Start();
  void Stop();
  int port() const { return port_; }

 private:
  std::string WriteConfig() const;
  bool WaitUntilListening() const;

  std::string folder_, cgiProgram_, userFile_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A TCP port of 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();
