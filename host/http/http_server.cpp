// The glue between libmicrohttpd and the routes. libmicrohttpd calls the
// access handler for a request when its head has come, once for each piece of
// its body, and once when it has come whole; a reply queued on that last call
// keeps the connection alive (one queued earlier closes it, which is what a
// refusal of an unread body wants). A reply that comes later is stored in the
// request's state by whatever thread made it, which then resumes the suspended
// connection, and the handler, called again, queues it.
#include "http/http_server.h"

#include "http/access_log.h"
#include "http/head_deadlines.h"
#include "http/http_body.h"
#include "http/routes.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kListenBacklog = 1024;
// A connection's memory: the head, and the pieces of a body, which come in up
// to half of it at a time, so that an upload takes few reads.
constexpr size_t kConnectionMemory = 256 * 1024;
constexpr unsigned kMostConnections = 10000;
// Descriptors kept for everything but connections: workers, files, logs.
constexpr rlim_t kOtherDescriptors = 256;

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
  Impl(ServerSettings settingsIn, const ModuleSet& modules, WorkerPool* poolIn)
      : settings(std::move(settingsIn)),
        pool(poolIn),
        routes(settings, modules, pool),
        deadlines(settings.idleTimeout + settings.headTimeout) {}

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
  void Drain(std::chrono::milliseconds most);

  ServerSettings settings;
  WorkerPool* pool;
  Routes routes;
  HeadDeadlines deadlines;
  UniqueFd listening;
  std::atomic<int> requests{0};  // begun and not ended

  std::mutex mutex;
  std::condition_variable changed;
  bool stopRequested = false;
};

void* HttpServer::Impl::Begin(void* cls, const char* uri, MHD_Connection* connection) {
  Impl* impl = static_cast<Impl*>(cls);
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
  Impl* impl = static_cast<Impl*>(cls);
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
  Impl* impl = static_cast<Impl*>(cls);
  RequestState* state = static_cast<RequestState*>(*request);
  if (state == nullptr) return;
  if (state->phase == RequestState::Phase::kAnswered) {
    WriteAccessLine(state->exchange->request(), state->status, state->bytes,
                    state->exchange->user(), Clock::now() - state->start);
  }
  if (state->connection != nullptr) impl->deadlines.Wait(state->connection->deadline);
  delete state;
  *request = nullptr;
  --impl->requests;
  impl->changed.notify_all();
}

void HttpServer::Impl::Notify(void* cls, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
  Impl* impl = static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    Connection* made = new Connection;
    const MHD_ConnectionInfo* address =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (address != nullptr) made->address = AddressOf(address->client_addr);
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
  delete gone;
  *socketContext = nullptr;
}

void HttpServer::Impl::Drain(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait_for(lock, most, [this] { return requests.load() == 0; });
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

Status HttpServer::Serve(std::chrono::seconds drain) {
  Impl* impl = impl_.get();
  const ServerSettings& settings = impl->settings;
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Impl::Handle, impl,
      MHD_OPTION_EXTERNAL_LOGGER, &LogEngineMessage, nullptr,
      MHD_OPTION_LISTEN_SOCKET, impl->listening.get(),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(settings.threads > 1 ? settings.threads : 0),
      MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(settings.connectionsPerAddress),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idleTimeout.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::Begin, impl,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::End, impl,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::Notify, impl,
      MHD_OPTION_END);
  if (daemon == nullptr) return Status::Error("cannot start the HTTP threads");
  {
    std::unique_lock<std::mutex> lock(impl->mutex);
    impl->changed.wait(lock, [impl] { return impl->stopRequested; });
  }
  // No new connections; the requests under way are answered, and then the
  // ones still waiting are answered 503, since a suspended connection must be
  // resumed before the daemon stops.
  MHD_quiesce_daemon(daemon);
  impl->Drain(drain);
  impl->routes.Stop();
  impl->pool->Stop();
  impl->Drain(std::chrono::seconds(1));
  MHD_stop_daemon(daemon);
  impl->listening.Reset();
  return Status::Ok();
}

void HttpServer::Stop() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stopRequested = true;
  impl_->changed.notify_all();
}
