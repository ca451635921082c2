// A raw client connection to a test server, for the tests that look at what
// travels on the wire: a chosen source address, sends of any bytes, and reads
// of whatever the server answers or until it ends the connection.
#pragma once

#include "serve_process.h"
#include "unique_fd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

// The number after "Content-Length: " from `from` on.
inline size_t ContentLength(const std::string& answer, size_t from = 0) {
  size_t at = answer.find("Content-Length: ", from);
  return at == std::string::npos ? std::string::npos : std::stoul(answer.substr(at + 16));
}

// A connection to the server from the loopback address `from`, byte by byte
// as a client sends and reads on the wire.
class Connection {
 public:
  Connection(const ServeProcess& server, const char* from = "127.0.0.1")
      : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(server.port()));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 connect(fd_.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
  }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // True once the server has ended the connection, waiting up to `wait`;
  // whatever it sent first is read on the way.
  bool EndsWithin(std::chrono::milliseconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) return false;
      char buffer[4096];
      ssize_t got = recv(fd_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) return true;
      received_.append(buffer, static_cast<size_t>(got));
    }
  }
  // One request and its whole answer (a short one, with Content-Length).
  std::string Ask(const std::string& target) {
    received_.clear();
    if (!Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n")) return "";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      size_t head = received_.find("\r\n\r\n");
      size_t length = ContentLength(received_);
      if (head != std::string::npos && length != std::string::npos &&
          received_.size() >= head + 4 + length) {
        return received_;
      }
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = recv(fd_.get(), buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received_.append(buffer, static_cast<size_t>(got));
    }
    return received_;
  }
  const std::string& received() const { return received_; }

 private:
  UniqueFd fd_;
  bool connected_ = false;
  std::string received_;
};

// Whether `answer` starts as a 200 does.
inline bool Answered(const std::string& answer) { return answer.compare(0, 12, "HTTP/1.1 200") == 0; }
