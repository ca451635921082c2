// A real `vexo-webapi serve` for the HTTP tests: a fresh state with the users
// admin (administrator), alice and carol, a free loopback port, and helpers
// that make a signed-in client's requests one line each.
#pragma once

#include "parse_json.h"
#include "temp_state.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kPassword = "correct horse";

class ServeProcess {
 public:
  // Starts the server with `options` added to its command line, on the state
  // folder `state` (a fresh one of its own when empty); fails the test when it
  // does not answer within a few seconds. Its log is kept apart from the state.
  explicit ServeProcess(const std::vector<std::string>& options = {},
                        const std::string& state = "");
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& state() const { return statePath_; }
  // A socket connected to the server, or -1 when it cannot connect. The
  // caller closes it. A `receiveBuffer` over 0 is set as the socket's receive
  // buffer size before it connects (the window the server sees).
  int Connect(int receiveBuffer = 0) const;
  // A client of the server, with short timeouts.
  std::unique_ptr<httplib::Client> Client() const;
  // Sends `text` as it is and returns the raw answer (for requests that a
  // client library would mend, such as "/../").
  std::string Raw(const std::string& text) const;
  // What the server has written to standard error so far.
  std::string Log() const;
  // The names in the upload folder (STATE/usr/vexo/tmp/uploads, as the view
  // shows /usr/vexo/tmp/uploads).
  std::vector<std::string> Uploads() const;
  // Sends `signal` to the server's process group, as a terminal or a service
  // manager would, and waits; the exit status.
  int Stop(int signal = SIGTERM);

 private:
  std::optional<TempState> ownState_;
  std::string statePath_;
  TempState logFolder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A client signed in as one user (or not signed in, with an empty name).
class Session {
 public:
  Session(const ServeProcess& server, const std::string& user);

  httplib::Result Get(const std::string& target);
  // An urlencoded POST; with the session's CSRF token when `withToken`.
  httplib::Result Post(const std::string& target, const httplib::Params& form,
                       bool withToken = true);
  httplib::Result PostMultipart(const std::string& target,
                                const httplib::MultipartFormDataItems& items,
                                bool withToken = true);
  // `body` sent as it is, as `contentType`, with the session's CSRF token.
  httplib::Result PostBody(const std::string& target, const std::string& body,
                           const std::string& contentType);

  const std::string& csrfToken() const { return csrfToken_; }
  const std::string& cookie() const { return cookie_; }

 private:
  httplib::Headers Headers(bool withToken) const;

  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
  std::string csrfToken_;
};

// "/api?api=...&version=1&method=..." plus `extra` ("&type=login_logo").
std::string ApiTarget(const std::string& api, const std::string& method,
                      const std::string& extra = "");
// The multipart form of an image upload: the PNG `bytes` into the history
// `type` ("login_background").
httplib::MultipartFormDataItems UploadForm(const std::string& type, const std::string& bytes);
// A small PNG image made with libvips.
std::string PngBytes(int width, int height);

// A suite whose tests share one server, `Suite` being the suite itself (so that
// each suite has a server of its own): its SetUpTestSuite starts it with
// StartServer, and the server stops when the suite ends.
template <typename Suite>
class SharedServerTest : public ::testing::Test {
 protected:
  static void StartServer(const std::vector<std::string>& options = {}) {
    server_ = new ServeProcess(options);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static inline ServeProcess* server_ = nullptr;
};
