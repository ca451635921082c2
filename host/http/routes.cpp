// Routing a request, reading its fields, and answering it.
#include "http/routes.h"

#include "front/access_rules.h"
#include "front/answer_head.h"
#include "front/call_check.h"
#include "front/call_fields.h"
#include "http/http_body.h"
#include "http/request_target.h"
#include "state/state.h"

#include <cstdio>

namespace {

// Carries a request through its exchange: Head settles who the caller is and picks the route, Body
// feeds the pieces to the body reader, and Complete gives the reply or the work that will. Query
// and body fields gather in fields_, files in uploads_, and call_ is built from both for the
// worker pool. The calls must come in that order, since Body and Complete go by what Head stored.
// Work given for later captures the exchange by pointer, so the exchange has to outlive its reply.
Exchange::Route RouteOf(const std::string& method, const std::string& path) {
  bool get = method == "GET" || method == "HEAD";
  bool post = method == "POST";
  if (post && path == "/auth/login") return Exchange::Route::kLogin;
  if (post && path == "/auth/logout") return Exchange::Route::kLogout;
  if (get && path == "/auth/session") return Exchange::Route::kSession;
  if ((get || post) && path == "/api") return Exchange::Route::kApi;
  // Taken for any method, so that a wrong one is answered by StartHost with the methods that the
  // path allows.
  if (IsHostPath(path)) return Exchange::Route::kHost;
  // GET /auth/login gets here and is looked up as a file, while POST /auth/session ends as
  // kNotAllowed.
  return get ? Exchange::Route::kFile : Exchange::Route::kNotAllowed;
}

HttpReply NotAllowed() {
  HttpReply reply = HostErrorReply(405, "only GET and HEAD here");
  reply.headers.emplace_back("Allow", "GET, HEAD");
  return reply;
}

}  // namespace

// auth_ is handed pointers to sessions_ and limiter_, so both must stay declared before it:
// members are built in that order and destroyed in reverse.
Routes::Routes(const ServerSettings& settings, const ModuleSet& modules, WorkerPool* pool)
    : settings_(settings),
      modules_(modules),
      pool_(pool),
      sessions_(settings.sessionIdle, settings.sessionLife),
      limiter_(settings.lockout),
      auth_(settings.stateDir, &sessions_, &limiter_, settings.signInChecks),
      files_(kWebRoot, kInstalledImageDir) {}

std::unique_ptr<Exchange> Routes::Open(HttpRequest request) {
  return std::make_unique<Exchange>(this, std::move(request));
}

Exchange::Exchange(Routes* routes, HttpRequest request)
    : routes_(routes), request_(std::move(request)) {
  uploads_.emplace(kUploadDir);
}

// The caller comes first: AnonymousBodyRefusal applies only without a sign-in, and StartHost's
// rights check reads signedIn_ and user_ through Context.
std::optional<HttpReply> Exchange::Head() {
  signedIn_ = routes_->auth_.Current(request_, &user_);
  // The body is still on its way: a refusal closes the connection.
  Status refused = signedIn_ ? Status::Ok() : AnonymousBodyRefusal(request_);
  if (!refused.ok()) return HostErrorThenClose(refused);
  route_ = RouteOf(request_.method, DecodedPath(request_));
  switch (route_) {
    case Route::kLogin:
      return StartFields(true);
    case Route::kApi:
      return StartFields(request_.method == "POST");
    case Route::kHost:
      return StartHost();
    case Route::kLogout:
      // Logout takes no body: one that comes is not read, and the connection
      // ends with the answer.
      if (HasBody(request_)) {
        HttpReply reply = routes_->auth_.Logout(request_);
        reply.close = true;
        return reply;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<HttpReply> Exchange::StartHost() {
  std::string allowed;
  switch (FindHostRoute(request_.method, DecodedPath(request_), &hostRoute_, &pathParams_,
                        &allowed)) {
    case HostRouteMatch::kFound: {
      // Who may use the route is known from the head: a refused body is not stored.
      Status refused = CheckHostRoute(*hostRoute_, Context());
      if (refused.ok()) return StartFields(request_.method == "POST");
      hostRefusal_ = HostErrorReply(refused);
      break;
    }
    case HostRouteMatch::kNoPath:
      hostRefusal_ = HostErrorReply(404, "no such route");
      break;
    case HostRouteMatch::kOtherMethod:
      hostRefusal_ = HostErrorReply(405, "only " + allowed + " here");
      hostRefusal_->headers.emplace_back("Allow", allowed);
      break;
  }
  // A body that comes is not read, and the connection ends with the answer.
  if (HasBody(request_)) {
    hostRefusal_->close = true;
    return std::move(hostRefusal_);
  }
  // Only a refusal without a body gets here; HostCall sends it once the request is complete.
  return std::nullopt;
}

std::optional<HttpReply> Exchange::StartFields(bool takesBody) {
  ReadQueryFields(request_, &fields_);
  if (!takesBody) return std::nullopt;
  Status refused = BodyRefusal(request_, routes_->settings_.bodyLimit);
  if (!refused.ok()) return HostErrorThenClose(refused);
  if (HasBody(request_)) {
    body_.emplace(request_.Header("Content-Type"), routes_->settings_.bodyLimit, &fields_,
                  &*uploads_);
  }
  return std::nullopt;
}

// False only after a refusal and past the limit: with a bodyLimit of 1000, a refused piece of 600
// bytes counts whole and passes, and a next one of 500 makes 1100 and ends the connection.
bool Exchange::Body(const char* data, size_t size) {
  if (body_ && !body_->Take(data, size)) {
    // Answered once the body has come; its files go now.
    bodyRefusal_ = FinishFields(false);
    uploads_.reset();
  }
  if (!bodyRefusal_) return true;
  dropped_ += size;
  return dropped_ <= routes_->settings_.bodyLimit;
}

Status Exchange::FinishFields(bool ended) {
  // Must come first: once Body has stored a refusal, body_ and uploads_ are both empty, and the
  // next line would report Ok for a refused body.
  if (bodyRefusal_) return *bodyRefusal_;
  if (!body_) return Status::Ok();
  Status status = body_->Finish(ended);
  body_.reset();
  if (uploads_->failure().failed()) {
    fprintf(stderr, "vexo-webapi: %s\n", uploads_->failure().logLine().c_str());
  }
  return status;
}

HttpReply Exchange::Reply(HttpReply reply) {
  // The reader goes before the files, since it holds a pointer into uploads_.
  body_.reset();
  uploads_.reset();
  return reply;
}

Outcome Exchange::Complete() {
  switch (route_) {
    case Route::kLogin: {
      Status status = FinishFields(true);
      if (!status.ok()) return {Reply(HostErrorThenClose(status)), nullptr};
      // Nothing starts until the engine calls this; Reply then runs on the thread that brings the
      // answer, and removes the files before `later` hands it on.
      return {std::nullopt, [this](ReplyLater later) {
                routes_->auth_.Login(fields_, request_, [this, later](HttpReply reply) {
                  later(Reply(std::move(reply)));
                });
              }};
    }
    case Route::kLogout:
      return {routes_->auth_.Logout(request_), nullptr};
    case Route::kSession:
      return {routes_->auth_.Describe(request_), nullptr};
    case Route::kApi:
      return Call();
    case Route::kHost:
      return HostCall();
    case Route::kFile:
      return {routes_->files_.Serve(request_), nullptr};
    case Route::kNotAllowed:
      break;
  }
  return {NotAllowed(), nullptr};
}

Outcome Exchange::Call() {
  Status status = FinishFields(true);
  if (!status.ok()) return {Reply(HostErrorThenClose(status)), nullptr};
  status = BuildCallRequest(fields_, uploads_->files(), &call_);
  // The body was read to its end without a refusal, so an error from here on does not ask for the
  // connection to close.
  if (!status.ok()) return {Reply(HostErrorReply(status)), nullptr};
  status = CheckCall(routes_->modules_, call_, Context());
  if (!status.ok()) return {Reply(HostErrorReply(status)), nullptr};
  call_.user = signedIn_ ? user_.name : kAnonymousUser;
  return RunOnPool(HasParam(call_, kVersionParam));
}

RequestContext Exchange::Context() const {
  RequestContext context;
  context.caller.signedIn = signedIn_;
  context.caller.admin = user_.admin;
  context.post = request_.method == "POST";
  // Being signed in is not enough: the header must also repeat the user's token, which a form
  // posted from another site cannot add.
  context.proven = signedIn_ && SameToken(request_.Header("X-CSRF-Token"), user_.csrfToken);
  return context;
}

Outcome Exchange::HostCall() {
  // Without a refusal, StartHost has found the row, so hostRoute_ is not null below.
  if (hostRefusal_) return {Reply(std::move(*hostRefusal_)), nullptr};
  Status status = FinishFields(true);
  if (!status.ok()) return {Reply(HostErrorThenClose(status)), nullptr};
  // The caller's rights were checked in StartHost, before any of the body was read, so no check is
  // repeated here.
  status = BuildHostCall(*hostRoute_, pathParams_, fields_, uploads_->files(), &call_);
  if (!status.ok()) return {Reply(HostErrorReply(status)), nullptr};
  call_.user = user_.name;
  // A download whose address carries its version ("seq") may be cached, as for /api.
  return RunOnPool(HasParam(call_, kVersionParam));
}

Outcome Exchange::RunOnPool(bool versionedUrl) {
  // The exchange waits, untouched by its engine, until `later` is called.
  return {std::nullopt, [this, versionedUrl](ReplyLater later) {
            routes_->pool_->Run(call_, [this, later, versionedUrl](CallAnswer answer,
                                                                   UniqueFd body) {
              later(Reply(CallReply(std::move(answer), std::move(body), versionedUrl)));
            });
          }};
}
