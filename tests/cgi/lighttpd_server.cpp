// Starting and stopping lighttpd in the foreground (-D) as a child of the test.
#include "lighttpd_server.h"

#include "read_file.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

constexpr const char* kLighttpd = "/usr/sbin/lighttpd";

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// Binds to port 0 and reads back the port the kernel chose. The socket is closed before returning,
// so another process may take the port before lighttpd binds it, which is why Start tries more
// than once. Returns 0 when any step fails.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

LighttpdServer::LighttpdServer(std::string folder, std::string cgiProgram, std::string userFile)
    : folder_(std::move(folder)), cgiProgram_(std::move(cgiProgram)), userFile_(std::move(userFile)) {}

LighttpdServer::~LighttpdServer() { Stop(); }

// Needs port_ set beforehand, as the port is written into the file. Returns the configuration's
// path, or "" on failure. The stream closes on return, so the text is on disk before Start forks.
std::string LighttpdServer::WriteConfig() const {
  std::string root = folder_ + "/root";
  ::mkdir(root.c_str(), 0755);
  ::mkdir((folder_ + "/uploads").c_str(), 0700);
  // The CGI program is the file /api of the web root, run as it is ("" => "").
  ::unlink((root + "/api").c_str());
  // symlink fails if the name exists, so a second attempt depends on the unlink above. The mkdir
  // results are ignored because the folders may be left from an earlier attempt.
  if (::symlink(cgiProgram_.c_str(), (root + "/api").c_str()) != 0) return "";
  std::string config = folder_ + "/lighttpd.conf";
  std::ofstream out(config);
  out << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_cgi\")\n"
      << "server.document-root = \"" << root << "\"\n"
      << "server.bind = \"127.0.0.1\"\n"
      << "server.port = " << port_ << "\n"
      << "server.errorlog = \"" << folder_ << "/error.log\"\n"
      << "server.upload-dirs = (\"" << folder_ << "/uploads\")\n"
      << "server.follow-symlink = \"enable\"\n"
      << "auth.backend = \"plain\"\n"
      << "auth.backend.plain.userfile = \"" << userFile_ << "\"\n"
      << "auth.require = (\"/api\" => (\"method\" => \"basic\", \"realm\" => \"vexo\", "
         "\"require\" => \"valid-user\"))\n"
      << "$HTTP[\"url\"] =~ \"^/api$\" { cgi.assign = (\"\" => \"\") }\n";
  return out ? config : "";
}

// Tries to connect up to 100 times with 50 ms pauses, about 5 seconds in all. A child that has
// already exited ends the wait at once.
bool LighttpdServer::WaitUntilListening() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port_);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string LighttpdServer::Start() {
  if (::access(kLighttpd, X_OK) != 0) return std::string("no ") + kLighttpd + ": install the Debian package lighttpd";
  std::string why;
  // Each attempt takes a new port and rewrites the configuration to match.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    std::string config = WriteConfig();
    if (config.empty()) return "cannot write the configuration in " + folder_;
    pid_ = ::fork();
    // The child must leave through _exit if execl fails, so that it does not run the test's exit
    // handlers or flush its copied stdio buffers.
    if (pid_ == 0) {
      ::execl(kLighttpd, kLighttpd, "-D", "-f", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return "cannot fork";
    if (WaitUntilListening()) return "";
    Stop();
    why = "lighttpd did not start; its error log:\n" + ReadFile(folder_ + "/error.log");
  }
  return why;
}

// Asks with SIGTERM, polls for about 5 seconds, then sends SIGKILL and waits for the end.
void LighttpdServer::Stop() {
  // kill with 0 or -1 would signal a whole group of processes, so those values must not get past
  // here. This also makes a repeated call, such as the destructor's after an explicit Stop, do
  // nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}
