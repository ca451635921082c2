// The threads of `serve` and their start and stop. Each HTTP thread runs a
// loop of its own (server_loop.h) on the shared listening socket, with its own
// share of the connections and of the workers.
#include "http/http_server.h"

#include "http/address_shares.h"
#include "http/routes.h"
#include "http/server_loop.h"

#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr int kListenBacklog = 1024;
constexpr unsigned kMostConnections = 10000;
// Descriptors kept for everything but connections: workers, files, logs.
constexpr rlim_t kOtherDescriptors = 256;

// Raises the soft limit of open descriptors to the hard one, and gives the
// connections as many as it leaves for them.
unsigned ConnectionLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1000;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  rlim_t room = limit.rlim_cur > 2 * kOtherDescriptors ? limit.rlim_cur - kOtherDescriptors
                                                       : limit.rlim_cur / 2;
  return static_cast<unsigned>(std::min<rlim_t>(room, kMostConnections));
}

}  // namespace

struct HttpServer::Impl {
  Impl(ServerSettings settingsIn, const ModuleSet& modules, WorkerPool* poolIn)
      : settings(std::move(settingsIn)),
        pool(poolIn),
        routes(settings, modules, pool),
        shares(settings.connectionsPerAddress) {}

  // A loop for each of the pool's dispatchers, started once all are made.
  Status OpenLoops();
  void EndLoops(std::chrono::seconds drain);

  ServerSettings settings;
  WorkerPool* pool;
  Routes routes;
  AddressShares shares;
  RequestCount requests;
  UniqueFd listening;
  std::vector<std::unique_ptr<ServerLoop>> loops;

  std::mutex mutex;
  std::condition_variable stopped;  // stopRequested
  bool stopRequested = false;
};

HttpServer::HttpServer(ServerSettings settings, const ModuleSet& modules, WorkerPool* pool)
    : impl_(new Impl(std::move(settings), modules, pool)) {}

HttpServer::~HttpServer() = default;

Status HttpServer::Bind() {
  const ServerSettings& settings = impl_->settings;
  std::string where = settings.host + ":" + std::to_string(settings.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(settings.host.c_str(), std::to_string(settings.port).c_str(), &hints, &found) != 0) {
    return Status::Error("cannot listen on " + where + " (not an address of this machine)");
  }
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    UniqueFd fd(socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                       address->ai_protocol));
    // SO_REUSEADDR lets a restart take the port at once; never SO_REUSEPORT,
    // with which a second server would bind the same port without an error and
    // take half of the connections.
    int yes = 1;
    if (!fd.valid() || setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(fd.get(), address->ai_addr, address->ai_addrlen) != 0 ||
        listen(fd.get(), kListenBacklog) != 0) {
      continue;
    }
    impl_->listening = std::move(fd);
    break;
  }
  freeaddrinfo(found);
  if (!impl_->listening.valid()) {
    return Status::Error("cannot listen on " + where + " (in use, or not an address of this machine)");
  }
  return Status::Ok();
}

Status HttpServer::Impl::OpenLoops() {
  int threads = pool->threads();
  unsigned connectionLimit = std::max(1u, ConnectionLimit() / static_cast<unsigned>(threads));
  ServerParts parts{settings, routes, shares, requests};
  for (int i = 0; i < threads; ++i) {
    loops.push_back(std::make_unique<ServerLoop>(parts, &pool->dispatcher(i), connectionLimit));
    Status status = loops.back()->Open(listening.get());
    if (!status.ok()) return status;
  }
  for (auto& loop : loops) loop->Start();
  return Status::Ok();
}

// No new connections; the requests under way are answered, and then the ones
// still waiting for a worker or a password check are answered 503.
void HttpServer::Impl::EndLoops(std::chrono::seconds drain) {
  for (auto& loop : loops) loop->Quiesce();
  requests.WaitForNone(drain);
  routes.Stop();
  pool->Stop();
  requests.WaitForNone(std::chrono::seconds(1));
  for (auto& loop : loops) loop->End();
  loops.clear();
  listening.Reset();
}

Status HttpServer::Serve(std::chrono::seconds drain) {
  Impl* impl = impl_.get();
  Status status = impl->OpenLoops();
  if (status.ok()) {
    std::unique_lock<std::mutex> lock(impl->mutex);
    impl->stopped.wait(lock, [impl] { return impl->stopRequested; });
  }
  impl->EndLoops(drain);
  return status;
}

void HttpServer::Stop() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stopRequested = true;
  impl_->stopped.notify_all();
}
