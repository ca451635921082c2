// Starting and stopping the server under test, and its signed-in clients.
#include "serve_process.h"

#include "run_program.h"
#include "sorted_names.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// An unset variable becomes an empty string, because a std::string must not be built from null;
// the constructor reports it as a test failure.
std::string Program() {
  const char* path = std::getenv("VEXO_WEBAPI");
  return path != nullptr ? path : "";
}

// The address leaves the port at 0, so bind lets the kernel pick one and getsockname reads it
// back. The socket is closed so that the server can bind the port itself.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Keeps the name=value pair and drops the attributes: "a=b; Path=/" gives "a=b". The caller must
// have checked that `result` holds a response.
std::string CookieOf(const httplib::Result& result) {
  std::string header = result->get_header_value("Set-Cookie");
  return header.substr(0, header.find(';'));
}

}  // namespace

// Adds the users, starts the server and returns once it answers. Failures are recorded without
// stopping the test, which then goes on with no answering server.
ServeProcess::ServeProcess(const std::vector<std::string>& options, const std::string& stateDir)
    : statePath_(stateDir) {
  if (statePath_.empty()) statePath_ = ownState_.emplace().path();
  const std::string program = Program();
  if (program.empty()) {
    ADD_FAILURE() << "VEXO_WEBAPI is not set";
    return;
  }
  // All three share kPassword, which Session signs in with; only admin gets --admin.
  for (const char* user : {"admin", "alice", "carol"}) {
    std::vector<std::string> add = {program, "user", "add", user, "--password-stdin",
                                    "--state", state()};
    if (std::string(user) == "admin") add.push_back("--admin");
    ProgramResult added = RunProgram(add, kPassword);
    EXPECT_EQ(added.status, 0) << added.err;
  }
  port_ = FreePort();
  std::vector<std::string> args = {program, "serve", "--state", state(), "--listen",
                                   "127.0.0.1:" + std::to_string(port_)};
  args.insert(args.end(), options.begin(), options.end());
  // These pointers lead into the strings of `args`, which must stay unchanged until exec. The list
  // is built before the fork because allocating is not async-signal-safe.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  // The test writes into connections the server may have cut: EPIPE, not death.
  signal(SIGPIPE, SIG_IGN);
  std::string log = logFolder_.path() + "/server.log";
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec. The server gets a process group
    // of its own (so a stop signal can reach all of it, as from a terminal),
    // ends with the test, and writes nothing into the test's own output.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // O_CLOEXEC closes only this descriptor at exec; the copies on 1 and 2 stay open for the
    // server.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and the stdio buffers copied from the test process, which exit
    // would run and flush a second time.
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << program;
    return;
  }
  setpgid(pid_, pid_);  // also here, so that Stop cannot come before the child's own
  auto client = Client();
  // With 200 tries and pauses of 50 ms, the pauses alone allow about 10 s. Any HTTP answer counts,
  // whatever its status, and a server that has already exited ends the wait early.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (client->Get("/auth/session")) return;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the server did not answer on port " << port_ << ":\n" << Log();
}

ServeProcess::~ServeProcess() { Stop(); }

// The negative pid signals the whole process group, then the wait lasts until the server itself
// has ended. An exit status is returned as it is and a death by signal as 128 plus its number, so
// SIGKILL (9) gives 137. Clearing pid_ makes a later call, such as the destructor's, return -1 and
// signal nothing.
int ServeProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(-pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::unique_ptr<httplib::Client> ServeProcess::Client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_connection_timeout(2);
  client->set_read_timeout(20);
  return client;
}

// The caller owns the returned descriptor and must close it; -1 means no connection. The receive
// buffer is set before connect because the TCP handshake settles the window scaling from it.
int ServeProcess::Connect(int receiveBuffer) const {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until the server closes or stays silent for 10 s, so a request without "Connection: close"
// may cost that whole wait. Whatever arrived by then is returned, and nothing if the connection
// failed.
std::string ServeProcess::Raw(const std::string& text) const {
  std::string answer;
  int fd = Connect();
  if (fd < 0) return answer;
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    char buffer[4096];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
  }
  close(fd);
  return answer;
}

std::string ServeProcess::Log() const { return logFolder_.Read("server.log"); }

std::vector<std::string> ServeProcess::Uploads() const {
  return SortedNames(state() + "/usr/vexo/tmp/uploads");
}

// An empty user gives a client that is not signed in. Otherwise the cookie comes from the login's
// header and the token from its JSON body, and Headers adds both to later requests.
Session::Session(const ServeProcess& server, const std::string& user) : client_(server.Client()) {
  if (user.empty()) return;
  auto result = client_->Post("/auth/login", httplib::Params{{"username", user}, {"password", kPassword}});
  if (!result || result->status != 200) {
    ADD_FAILURE() << "cannot sign in as " << user;
    return;
  }
  cookie_ = CookieOf(result);
  csrfToken_ = ParseJson(result->body)["data"]["csrf_token"].asString();
}

// Passing false leaves out the token but keeps the cookie, so a test can send a signed-in request
// without it.
httplib::Headers Session::Headers(bool withToken) const {
  httplib::Headers headers;
  if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
  if (withToken && !csrfToken_.empty()) headers.emplace("X-CSRF-Token", csrfToken_);
  return headers;
}

httplib::Result Session::Get(const std::string& target) {
  return client_->Get(target.c_str(), Headers(false));
}

httplib::Result Session::Post(const std::string& target, const httplib::Params& form,
                              bool withToken) {
  return client_->Post(target.c_str(), Headers(withToken), form);
}

httplib::Result Session::PostMultipart(const std::string& target,
                                       const httplib::MultipartFormDataItems& items,
                                       bool withToken) {
  return client_->Post(target.c_str(), Headers(withToken), items);
}

httplib::Result Session::PostBody(const std::string& target, const std::string& body,
                                  const std::string& contentType) {
  return client_->Post(target.c_str(), Headers(true), body, contentType.c_str());
}

// `extra` is appended as it stands, so it must bring its own leading & and be encoded already, as
// in "&type=x".
std::string ApiTarget(const std::string& api, const std::string& method, const std::string& extra) {
  return "/api?api=" + api + "&version=1&method=" + method + extra;
}

// The call is named in form fields rather than in the query. The file name and content type are
// fixed whatever `bytes` holds, so a test can also send data that is no PNG.
httplib::MultipartFormDataItems UploadForm(const std::string& type, const std::string& bytes) {
  return {{"api", "VEXO.Core.Theme.Image", "", ""},
          {"version", "1", "", ""},
          {"method", "upload", "", ""},
          {"type", type, "", ""},
          {"upload_image", bytes, "sun.png", "image/png"}};
}

std::string PngBytes(int width, int height) {
  // A static initialiser runs once per process, so libvips is started on the first call only.
  static bool started = VIPS_INIT("http_tests") == 0;
  EXPECT_TRUE(started);
  void* data = nullptr;
  size_t size = 0;
  // Adding 90 to the black image turns its samples into floats, hence the cast back to 8 bits
  // before writing. Every pixel ends up as (90, 90, 90).
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 90;
  image.cast(VIPS_FORMAT_UCHAR).write_to_buffer(".png", &data, &size);
  // libvips allocated the buffer and leaves it to the caller, so it is copied before g_free.
  std::string bytes(static_cast<const char*>(data), size);
  g_free(data);
  return bytes;
}
