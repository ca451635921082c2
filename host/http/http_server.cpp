// Routes of `serve` and the glue between httplib, sign-in and the worker pool.
#include "http/http_server.h"

#include "call/http_status.h"
#include "front/access_rules.h"
#include "front/answer_head.h"
#include "front/call_check.h"
#include "front/call_fields.h"
#include "front/upload_files.h"
#include "http/access_log.h"
#include "http/auth_routes.h"
#include "http/http_body.h"
#include "http/http_reply.h"
#include "http/request_target.h"
#include "http/session_store.h"
#include "http/static_files.h"
#include "state/state.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>

namespace {

constexpr int kListenBacklog = 1024;

// What is known of the request being served on this thread before routing: when
// it came and who sent it. httplib serves a request on one thread from start to
// end, so the access log line and the handlers read it from here.
struct RequestNote {
  std::chrono::steady_clock::time_point start;
  bool signedIn = false;
  SignedInUser user;
};
thread_local RequestNote tNote;

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  WriteAccessLine(request, response, tNote.signedIn ? tNote.user.name.c_str() : nullptr,
                  std::chrono::steady_clock::now() - tNote.start);
  // A request that httplib refuses before routing must not show this one's user.
  tNote = RequestNote();
  tNote.start = std::chrono::steady_clock::now();
}

}  // namespace

struct HttpServer::Impl {
  Impl(ServerSettings settingsIn, const ModuleSet& modulesIn, WorkerPool* poolIn)
      : settings(std::move(settingsIn)),
        modules(modulesIn),
        pool(poolIn),
        sessions(settings.sessionIdle, settings.sessionLife),
        limiter(settings.lockout),
        auth(settings.stateDir, &sessions, &limiter, settings.signInChecks),
        files(kWebRoot, kInstalledImageDir) {}

  void Route();
  // The request's fields: its query, and its body when `reader` is given.
  Status ReadFields(const httplib::Request& request, const httplib::ContentReader* reader,
                    FormFields* fields, UploadFiles* uploads);
  void Api(const httplib::Request& request, httplib::Response* response,
           const httplib::ContentReader* reader);
  void Login(const httplib::Request& request, httplib::Response* response,
             const httplib::ContentReader& reader);

  ServerSettings settings;
  const ModuleSet& modules;
  WorkerPool* pool;
  SessionStore sessions;
  LoginLimiter limiter;
  Authenticator auth;
  StaticFiles files;
  httplib::Server server;
  int listenSocket = -1;  // httplib's, seen when it sets its options; valid after Bind
};

Status HttpServer::Impl::ReadFields(const httplib::Request& request,
                                    const httplib::ContentReader* reader, FormFields* fields,
                                    UploadFiles* uploads) {
  if (reader == nullptr) {
    ReadQueryFields(request, fields);
    return Status::Ok();
  }
  Status status = ReadRequestFields(request, *reader, settings.bodyLimit, fields, uploads);
  if (uploads->failure().failed()) {
    fprintf(stderr, "vexo-webapi: %s\n", uploads->failure().logLine().c_str());
  }
  return status;
}

void HttpServer::Impl::Api(const httplib::Request& request, httplib::Response* response,
                           const httplib::ContentReader* reader) {
  FormFields fields;
  UploadFiles uploads(kUploadDir);
  Status status = ReadFields(request, reader, &fields, &uploads);
  if (!status.ok()) return SetHostErrorThenClose(status, response);
  CallRequest call;
  status = BuildCallRequest(fields, uploads.files(), &call);
  if (!status.ok()) return SetHostError(status, response);
  const SignedInUser& user = tNote.user;
  RequestContext context;
  context.caller.signedIn = tNote.signedIn;
  context.caller.admin = user.admin;
  context.post = request.method == "POST";
  context.proven = context.caller.signedIn &&
                   SameToken(request.get_header_value("X-CSRF-Token"), user.csrfToken);
  status = CheckCall(modules, call, context);
  if (!status.ok()) return SetHostError(status, response);
  call.user = context.caller.signedIn ? user.name : kAnonymousUser;
  std::promise<std::pair<CallAnswer, UniqueFd>> promise;
  auto future = promise.get_future();
  pool->Run(call, [&promise](CallAnswer answer, UniqueFd body) {
    promise.set_value({std::move(answer), std::move(body)});
  });
  auto result = future.get();
  SetCallAnswer(result.first, std::move(result.second), HasParam(call, kVersionParam), response);
}

void HttpServer::Impl::Login(const httplib::Request& request, httplib::Response* response,
                             const httplib::ContentReader& reader) {
  FormFields fields;
  UploadFiles uploads(kUploadDir);
  Status status = ReadFields(request, &reader, &fields, &uploads);
  if (!status.ok()) return SetHostErrorThenClose(status, response);
  auth.Login(fields, request, response);
}

void HttpServer::Impl::Route() {
  using httplib::Request;
  using httplib::Response;
  server.set_pre_routing_handler([this](const Request& request, Response& response) {
    tNote = RequestNote();
    tNote.start = std::chrono::steady_clock::now();
    tNote.signedIn = auth.Current(request, &tNote.user);
    // Checked before routing, since httplib reads the body of most routes
    // before their handler runs. The body is still on its way: the answer
    // closes the connection.
    Status refused = tNote.signedIn ? Status::Ok() : AnonymousBodyRefusal(request);
    if (refused.ok()) return httplib::Server::HandlerResponse::Unhandled;
    response.set_header("Connection", "close");
    SetHostError(refused, &response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_logger(LogRequest);
  // httplib's own refusals (a bad request line, a body over the limit) get the
  // host's JSON error body; answers of our handlers carry nosniff and pass.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const Request&, Response& response) {
        if (response.has_header("X-Content-Type-Options")) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        std::string phrase = ReasonPhrase(response.status);
        SetHostError(response.status, phrase.empty() ? "the request cannot be served" : phrase,
                     &response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.Post("/auth/login", [this](const Request& q, Response& r, const httplib::ContentReader& reader) {
    Login(q, &r, reader);
  });
  // Logout takes no body. Routed with a reader that is never called, so that
  // httplib does not wait for a body that a request without a length lacks.
  server.Post("/auth/logout", [this](const Request& q, Response& r, const httplib::ContentReader&) {
    if (HasBody(q)) r.set_header("Connection", "close");
    auth.Logout(q, &r);
  });
  server.Get("/auth/session", [this](const Request& q, Response& r) { auth.Describe(q, &r); });
  server.Get("/api", [this](const Request& q, Response& r) { Api(q, &r, nullptr); });
  server.Post("/api", [this](const Request& q, Response& r, const httplib::ContentReader& reader) {
    Api(q, &r, &reader);
  });
  server.Get(".*", [this](const Request& q, Response& r) { files.Serve(q, &r); });
  auto refuse = [](const Request&, Response& r) {
    r.set_header("Allow", "GET, HEAD");
    SetHostError(405, "only GET and HEAD here", &r);
  };
  server.Post(".*", refuse);
  server.Put(".*", refuse);
  server.Patch(".*", refuse);
  server.Delete(".*", refuse);
  server.Options(".*", refuse);
}

HttpServer::HttpServer(ServerSettings settings, const ModuleSet& modules, WorkerPool* pool)
    : impl_(new Impl(std::move(settings), modules, pool)) {
  impl_->Route();
  size_t threads = static_cast<size_t>(impl_->settings.threads);
  impl_->server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  impl_->server.set_payload_max_length(impl_->settings.bodyLimit);
  // httplib gives each connection a thread of its own for its life; ending kept-
  // alive connections after 100 requests lets waiting ones in when there are
  // more connections than threads.
  impl_->server.set_keep_alive_max_count(100);
  impl_->server.set_keep_alive_timeout(5);
  // httplib writes the head and the body of an answer apart; without this, Nagle's
  // algorithm and the client's delayed ACK hold every small answer back ~40 ms.
  impl_->server.set_tcp_nodelay(true);
  // httplib's default sets SO_REUSEPORT, with which a second server on the same
  // port binds without an error and takes half of the connections. Only
  // SO_REUSEADDR here, so a restart may reuse the port and a taken one is refused.
  impl_->server.set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    impl_->listenSocket = sock;  // the last one tried is the one bound
  });
}

HttpServer::~HttpServer() = default;

Status HttpServer::Bind() {
  if (!impl_->server.bind_to_port(impl_->settings.host.c_str(), impl_->settings.port)) {
    return Status::Error("cannot listen on " + impl_->settings.host + ":" +
                         std::to_string(impl_->settings.port) +
                         " (in use, or not an address of this machine)");
  }
  // httplib listens with a backlog of 5: a burst of new connections would
  // wait for SYN retries of a second or more. Listening again only raises it.
  if (impl_->listenSocket >= 0) listen(impl_->listenSocket, kListenBacklog);
  return Status::Ok();
}

void HttpServer::Serve() { impl_->server.listen_after_bind(); }

void HttpServer::Stop() { impl_->server.stop(); }

bool HttpServer::IsServing() const { return impl_->server.is_running(); }
