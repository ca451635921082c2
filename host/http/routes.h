// What `serve` answers, whatever the HTTP engine: each request routed by its
// method and decoded path, its body read into fields and upload files as it
// comes, and answered by sign-in, by a call on the worker pool (a module's,
// or a host call of the routes under /host/) or from the static files. The engine opens an exchange when a request's head has come,
// hands it the pieces of the body, and sends the reply that it gives, now or
// later.
#pragma once

#include "call/module_loader.h"
#include "front/form_fields.h"
#include "front/request_body.h"
#include "front/upload_files.h"
#include "http/auth_routes.h"
#include "http/host_routes.h"
#include "http/http_reply.h"
#include "http/http_request.h"
#include "http/server_settings.h"
#include "http/session_store.h"
#include "http/static_files.h"
#include "workers/worker_pool.h"

#include <functional>
#include <memory>
#include <optional>

// Gives a reply that was not ready at once; called once, from any thread.
using ReplyLater = std::function<void(HttpReply)>;

// What a whole request comes to: a reply at once, or work that gives it later.
struct Outcome {
  std::optional<HttpReply> reply;
  // Without `reply`: starts the work, which calls its argument once with the
  // reply, from any thread, perhaps before `start` returns.
  std::function<void(ReplyLater)> start;
};

class Exchange;

class Routes {
 public:
  // `modules` answers which methods exist; `pool` runs the calls.
  Routes(const ServerSettings& settings, const ModuleSet& modules, WorkerPool* pool);

  // The exchange of a request whose head has come.
  std::unique_ptr<Exchange> Open(HttpRequest request);
  // Ends the password checks: the sign-ins that wait for one get 503.
  void Stop() { auth_.Stop(); }

 private:
  friend class Exchange;
  const ServerSettings& settings_;
  const ModuleSet& modules_;
  WorkerPool* pool_;
  SessionStore sessions_;
  LoginLimiter limiter_;
  Authenticator auth_;
  StaticFiles files_;
};

// One request, from its head to its reply. Used by one thread at a time.
class Exchange {
 public:
  enum class Route { kLogin, kLogout, kSession, kApi, kHost, kFile, kNotAllowed };

  Exchange(Routes* routes, HttpRequest request);

  // The head has come: a reply that refuses the request unread (the connection
  // ends after it), or none, and the body comes.
  std::optional<HttpReply> Head();
  // The next piece of the body; what the route does not read is dropped. False
  // when the connection should end at once, unanswered: after a refusal of
  // the body, more than the body limit came on.
  bool Body(const char* data, size_t size);
  // The request has come whole.
  Outcome Complete();

  const HttpRequest& request() const { return request_; }
  // The signed-in user, or null for nobody.
  const char* user() const { return signedIn_ ? user_.name.c_str() : nullptr; }

 private:
  // A host route's head: its row found and the caller's rights checked, or
  // the refusal kept for Complete (or sent now, when a body comes).
  std::optional<HttpReply> StartHost();
  // What the request proves of its caller, for the checks of a call.
  RequestContext Context() const;
  // Reads the query's fields, and the body's when the route takes one.
  std::optional<HttpReply> StartFields(bool takesBody);
  // The body's end, `ended` when it came whole: Ok, or the refusal of it.
  Status FinishFields(bool ended);
  Outcome Call();
  Outcome HostCall();
  // Runs call_ on the worker pool and replies with its answer.
  Outcome RunOnPool(bool versionedUrl);
  // `reply`, with the request's upload files removed first: once a client has
  // its answer, nothing of its request is left.
  HttpReply Reply(HttpReply reply);

  Routes* routes_;
  HttpRequest request_;
  Route route_ = Route::kNotAllowed;
  bool signedIn_ = false;
  SignedInUser user_;
  FormFields fields_;
  std::optional<UploadFiles> uploads_;
  std::optional<RequestBody> body_;  // writes into uploads_
  // Once the body reader has refused the body (over the limit, malformed),
  // why; the rest is dropped as it comes.
  std::optional<Status> bodyRefusal_;
  size_t dropped_ = 0;
  CallRequest call_;
  // For kHost: the row, the segments its path took, or why there is none.
  const HostRoute* hostRoute_ = nullptr;
  FormFields pathParams_;
  std::optional<HttpReply> hostRefusal_;
};
