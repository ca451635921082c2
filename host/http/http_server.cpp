// The glue between libmicrohttpd and the routes. Each HTTP thread runs an
// engine of its own on the shared listening socket, in external mode, from a
// loop that also watches its dispatcher's workers: a call that finds a worker
// of that thread idle is answered on the thread that took the request, and no
// other thread need be woken for it.
//
// libmicrohttpd calls the access handler for a request when its head has come,
// once for each piece of its body, and once when it has come whole; a reply
// queued on that last call keeps the connection alive (one queued earlier
// closes it, which is what a refusal of an unread body wants). A reply that
// comes later is stored in the request's state by whatever thread made it
// (this one's dispatcher, another's, a password check), which then resumes the
// suspended connection, and the handler, called again, queues it.
#include "http/http_server.h"

#include "http/access_log.h"
#include "http/address_shares.h"
#include "http/head_deadlines.h"
#include "http/http_body.h"
#include "http/routes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kListenBacklog = 1024;
// A connection's memory: the head, and the pieces of a body, which come in up
// to half of it at a time, so that an upload takes few reads.
constexpr size_t kConnectionMemory = 256 * 1024;
constexpr unsigned kMostConnections = 10000;
// Descriptors kept for everything but connections: workers, files, logs.
constexpr rlim_t kOtherDescriptors = 256;

// The longest a loop sleeps: how late its dispatcher may notice a time limit.
constexpr std::chrono::milliseconds kTick{100};

using Clock = std::chrono::steady_clock;

// What `serve` knows of a connection for its life.
struct Connection {
  std::string address;
  HeadDeadlines::Entry* deadline = nullptr;
};

// One request, from its request line to its end.
struct RequestState {
  enum class Phase { kHead, kBody, kWaiting, kAnswered };
  MHD_Connection* mhd = nullptr;
  Connection* connection = nullptr;
  Clock::time_point start = Clock::now();
  std::string target;
  Phase phase = Phase::kHead;
  std::unique_ptr<Exchange> exchange;
  HttpReply later;  // a reply made on another thread, while suspended
  std::atomic<bool> ready{false};
  int status = 0;
  long long bytes = 0;
};

std::string AddressOf(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

MHD_Result AddHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<HttpRequest*>(cls)->headers.emplace_back(key, value != nullptr ? value : "");
  return MHD_YES;
}

// Queues `reply` on the connection; MHD_NO when it cannot be.
MHD_Result Queue(RequestState* state, HttpReply reply) {
  state->phase = RequestState::Phase::kAnswered;
  state->status = reply.status;
  state->bytes = reply.BodySize();
  MHD_Response* response =
      reply.file.valid()
          ? MHD_create_response_from_fd_at_offset64(static_cast<uint64_t>(reply.fileLength),
                                                    reply.file.get(),
                                                    static_cast<uint64_t>(reply.fileOffset))
          : MHD_create_response_from_buffer(reply.body.size(), &reply.body[0], MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  reply.file.Release();  // the response closes it
  for (const auto& header : reply.headers) {
    MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
  }
  if (reply.close) MHD_add_response_header(response, "Connection", "close");
  MHD_Result queued = MHD_queue_response(state->mhd, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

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

void LogEngineMessage(void*, const char* format, va_list arguments) {
  char text[512];
  vsnprintf(text, sizeof text, format, arguments);
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
  fprintf(stderr, "vexo-webapi: http: %s\n", text);
}

}  // namespace

struct HttpServer::Impl {
  struct Loop;

  Impl(ServerSettings settingsIn, const ModuleSet& modules, WorkerPool* poolIn)
      : settings(std::move(settingsIn)),
        pool(poolIn),
        routes(settings, modules, pool),
        deadlines(settings.idleTimeout + settings.headTimeout),
        shares(settings.connectionsPerAddress) {}

  static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t);
  static void* Begin(void* cls, const char* uri, MHD_Connection* connection);
  static MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* data,
                           size_t* size, void** request);
  static void End(void* cls, MHD_Connection* connection, void** request,
                  MHD_RequestTerminationCode code);
  static void Notify(void* cls, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code);
  MHD_Result Start(RequestState* state, const char* method);
  MHD_Result Finish(RequestState* state);
  // An engine and a loop for each of the pool's dispatchers, the loops started
  // once all are made.
  Status OpenLoops();
  void EndLoops(std::chrono::seconds drain);
  void Drain(std::chrono::milliseconds most);

  ServerSettings settings;
  WorkerPool* pool;
  Routes routes;
  HeadDeadlines deadlines;
  AddressShares shares;
  UniqueFd listening;
  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<int> requests{0};  // begun and not ended
  std::atomic<bool> draining{false};

  std::mutex mutex;
  std::condition_variable stopped;  // stopRequested
  std::condition_variable drained;  // requests reached 0 while draining
  bool stopRequested = false;
};

// One HTTP thread: its engine, its dispatcher, and the loop that runs both.
struct HttpServer::Impl::Loop {
  Impl* impl = nullptr;
  CallDispatcher* dispatcher = nullptr;
  MHD_Daemon* daemon = nullptr;
  int engineFd = -1;  // the engine's epoll set, watched by the loop's
  UniqueFd epoll;
  UniqueFd control;  // an eventfd: quiesce or end is asked
  std::atomic<bool> quiesceAsked{false};
  std::atomic<bool> endAsked{false};
  AccessLog log;
  // Admitted by the accept check and not made a connection yet.
  std::string admitted;
  bool admitting = false;
  std::thread thread;

  Status Open(unsigned connectionLimit);
  void Run();
  // How long a turn may wait: the engine's next timeout, at most a tick.
  int NextWait();
  void Ask(std::atomic<bool>* what) {
    what->store(true);
    eventfd_write(control.get(), 1);
  }
  // An admission that the engine did not follow with a connection.
  void ForgetAdmission();
};

Status HttpServer::Impl::Loop::Open(unsigned connectionLimit) {
  const ServerSettings& settings = impl->settings;
  UniqueFd listening(fcntl(impl->listening.get(), F_DUPFD_CLOEXEC, 0));
  epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
  control.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!listening.valid() || !epoll.valid() || !control.valid()) {
    return Status::Error(std::string("cannot start the HTTP threads: ") + strerror(errno));
  }
  unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  daemon = MHD_start_daemon(
      flags, 0, &Impl::Accept, this, &Impl::Handle, this,
      MHD_OPTION_EXTERNAL_LOGGER, &LogEngineMessage, nullptr,
      MHD_OPTION_LISTEN_SOCKET, listening.get(),
      MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idleTimeout.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::Begin, this,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::End, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::Notify, this,
      // `serve` ignores SIGPIPE (command_serve.cpp), which lets the engine send
      // files with sendfile.
      MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,
      MHD_OPTION_END);
  if (daemon == nullptr) return Status::Error("cannot start the HTTP threads");
  listening.Release();  // the engine's now
  engineFd = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD)->epoll_fd;
  // Each watched descriptor's number is its event's tag.
  for (int fd : {engineFd, dispatcher->fd(), control.get()}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
      return Status::Error(std::string("cannot start the HTTP threads: ") + strerror(errno));
    }
  }
  return Status::Ok();
}

int HttpServer::Impl::Loop::NextWait() {
  MHD_UNSIGNED_LONG_LONG engineTimeout = 0;
  const auto tick = static_cast<MHD_UNSIGNED_LONG_LONG>(kTick.count());
  if (MHD_get_timeout(daemon, &engineTimeout) != MHD_YES || engineTimeout > tick) {
    engineTimeout = tick;
  }
  return static_cast<int>(engineTimeout);
}

void HttpServer::Impl::Loop::Run() {
  bool dispatching = dispatcher->RunOnce(std::chrono::milliseconds(0));  // this thread's own now
  Clock::time_point lastTurn = Clock::now();
  for (;;) {
    epoll_event events[4];
    int count = epoll_wait(epoll.get(), events, 4, NextWait());
    bool engine = count == 0, calls = count == 0, asked = false;
    for (int i = 0; i < count; ++i) {
      engine |= events[i].data.fd == engineFd;
      calls |= events[i].data.fd == dispatcher->fd();
      asked |= events[i].data.fd == control.get();
    }
    Clock::time_point now = Clock::now();
    if (now - lastTurn >= kTick) calls = engine = true;
    if (calls && dispatching) {
      lastTurn = now;
      dispatching = dispatcher->RunOnce(std::chrono::milliseconds(0));
      if (!dispatching) epoll_ctl(epoll.get(), EPOLL_CTL_DEL, dispatcher->fd(), nullptr);
    }
    if (asked) {
      eventfd_t ignored;
      eventfd_read(control.get(), &ignored);
      if (quiesceAsked.exchange(false)) {
        MHD_socket listen = MHD_quiesce_daemon(daemon);
        if (listen != MHD_INVALID_SOCKET) close(listen);
      }
    }
    // The answers just read may have resumed connections: sent in this turn.
    if (engine || calls) MHD_run(daemon);
    if (admitting) ForgetAdmission();
    log.Flush();
    if (endAsked.load()) break;
  }
  MHD_stop_daemon(daemon);
  daemon = nullptr;
  log.Flush();  // the lines of the requests that the stop ended
}

void HttpServer::Impl::Loop::ForgetAdmission() {
  impl->shares.Leave(admitted);
  admitting = false;
}

MHD_Result HttpServer::Impl::Accept(void* cls, const sockaddr* address, socklen_t) {
  Loop* loop = static_cast<Loop*>(cls);
  if (loop->admitting) loop->ForgetAdmission();
  loop->admitted = AddressOf(address);
  if (!loop->impl->shares.Admit(loop->admitted)) return MHD_NO;
  loop->admitting = true;
  return MHD_YES;
}

void* HttpServer::Impl::Begin(void* cls, const char* uri, MHD_Connection* connection) {
  Impl* impl = static_cast<Loop*>(cls)->impl;
  ++impl->requests;
  RequestState* state = new RequestState;
  state->mhd = connection;
  state->target = uri;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  state->connection = info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
  return state;
}

MHD_Result HttpServer::Impl::Handle(void* cls, MHD_Connection*, const char*, const char* method,
                                    const char*, const char* data, size_t* size, void** request) {
  Impl* impl = static_cast<Loop*>(cls)->impl;
  RequestState* state = static_cast<RequestState*>(*request);
  switch (state->phase) {
    case RequestState::Phase::kHead:
      return impl->Start(state, method);
    case RequestState::Phase::kBody:
      if (*size > 0) {
        bool more = state->exchange->Body(data, *size);
        *size = 0;
        return more ? MHD_YES : MHD_NO;
      }
      return impl->Finish(state);
    case RequestState::Phase::kWaiting:
      if (!state->ready.load(std::memory_order_acquire)) return MHD_YES;
      return Queue(state, std::move(state->later));
    case RequestState::Phase::kAnswered:
      break;
  }
  *size = 0;  // the rest of a body after a refusal
  return MHD_YES;
}

MHD_Result HttpServer::Impl::Start(RequestState* state, const char* method) {
  HttpRequest request;
  request.method = method;
  request.target = std::move(state->target);
  if (state->connection != nullptr) request.address = state->connection->address;
  MHD_get_connection_values(state->mhd, MHD_HEADER_KIND, AddHeader, &request);
  state->exchange = routes.Open(std::move(request));
  std::optional<HttpReply> refusal = state->exchange->Head();
  if (refusal) return Queue(state, std::move(*refusal));
  state->phase = RequestState::Phase::kBody;
  // The head has come. A body is held to the head's deadline only for a client
  // without a session, whose body is short: a signed-in user's upload may take
  // long on a slow line, and idles out like any silent connection.
  if (state->connection != nullptr &&
      (state->exchange->user() != nullptr || !HasBody(state->exchange->request()))) {
    deadlines.Clear(state->connection->deadline);
  }
  return MHD_YES;
}

MHD_Result HttpServer::Impl::Finish(RequestState* state) {
  if (state->connection != nullptr) deadlines.Clear(state->connection->deadline);
  Outcome outcome = state->exchange->Complete();
  if (outcome.reply) return Queue(state, std::move(*outcome.reply));
  // Suspended before the work starts, since its reply may come at once.
  state->phase = RequestState::Phase::kWaiting;
  MHD_suspend_connection(state->mhd);
  outcome.start([state](HttpReply reply) {
    state->later = std::move(reply);
    state->ready.store(true, std::memory_order_release);
    // The last touch: the request may end, and its state go, at once.
    MHD_resume_connection(state->mhd);
  });
  return MHD_YES;
}

void HttpServer::Impl::End(void* cls, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
  Loop* loop = static_cast<Loop*>(cls);
  Impl* impl = loop->impl;
  RequestState* state = static_cast<RequestState*>(*request);
  if (state == nullptr) return;
  if (state->phase == RequestState::Phase::kAnswered) {
    loop->log.Add(state->exchange->request(), state->status, state->bytes,
                  state->exchange->user(), Clock::now() - state->start);
  }
  if (state->connection != nullptr) impl->deadlines.Wait(state->connection->deadline);
  delete state;
  *request = nullptr;
  // Only a drain waits for the count, and only its end is told.
  if (--impl->requests == 0 && impl->draining.load()) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->drained.notify_all();
  }
}

void HttpServer::Impl::Notify(void* cls, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
  Loop* loop = static_cast<Loop*>(cls);
  Impl* impl = loop->impl;
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    Connection* made = new Connection;
    // The address that the accept check counted is this connection's now.
    made->address = std::move(loop->admitted);
    loop->admitting = false;
    const MHD_ConnectionInfo* socket =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    made->deadline = impl->deadlines.Open(socket->connect_fd);
    *socketContext = made;
    return;
  }
  // Told before libmicrohttpd closes the socket.
  Connection* gone = static_cast<Connection*>(*socketContext);
  if (gone == nullptr) return;
  impl->deadlines.Close(gone->deadline);
  impl->shares.Leave(gone->address);
  delete gone;
  *socketContext = nullptr;
}

void HttpServer::Impl::Drain(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(mutex);
  draining = true;
  drained.wait_for(lock, most, [this] { return requests.load() == 0; });
}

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
  for (int i = 0; i < threads; ++i) {
    loops.push_back(std::make_unique<Loop>());
    Loop* loop = loops.back().get();
    loop->impl = this;
    loop->dispatcher = &pool->dispatcher(i);
    Status status = loop->Open(connectionLimit);
    if (!status.ok()) return status;
  }
  for (auto& loop : loops) loop->thread = std::thread(&Loop::Run, loop.get());
  return Status::Ok();
}

// No new connections; the requests under way are answered, and then the ones
// still waiting are answered 503, since a suspended connection must be resumed
// before its engine stops.
void HttpServer::Impl::EndLoops(std::chrono::seconds drain) {
  for (auto& loop : loops) {
    if (loop->thread.joinable()) loop->Ask(&loop->quiesceAsked);
  }
  Drain(drain);
  routes.Stop();
  pool->Stop();
  Drain(std::chrono::seconds(1));
  for (auto& loop : loops) {
    if (loop->thread.joinable()) {
      loop->Ask(&loop->endAsked);
      loop->thread.join();
    } else if (loop->daemon != nullptr) {
      MHD_stop_daemon(loop->daemon);  // made, and never run
    }
  }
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
