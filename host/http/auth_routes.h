// Sign-in for `serve`: POST /auth/login, POST /auth/logout and GET /auth/session,
// and finding the signed-in user of any request by its session cookie.
#pragma once

#include "front/form_fields.h"
#include "http/auth_limiter.h"
#include "http/http_reply.h"
#include "http/http_request.h"
#include "http/password_checks.h"
#include "http/session_store.h"
#include "state/user_store.h"

#include <functional>
#include <string>

struct SignedInUser {
  std::string name;
  bool admin = false;
  std::string csrfToken;
};

class Authenticator {
 public:
  // At most `checksAtOnce` passwords are checked at once (each check takes 64 MiB).
  Authenticator(std::string stateDir, SessionStore* sessions, LoginLimiter* limiter, int checksAtOnce);

  // Signs in with the fields `username` and `password` of the request (its
  // query and body, the last value of each), and calls `done` once with the
  // answer: at once when the limiter refuses (429 with Retry-After), else from
  // a thread of the password checks once the password is checked. Success sets
  // the session cookie and answers the user; wrong credentials 401; 503 with
  // Retry-After when no check could start within a few seconds.
  void Login(const FormFields& fields, const HttpRequest& request,
             std::function<void(HttpReply)> done);
  HttpReply Logout(const HttpRequest& request);
  // {"signed_in":true} with the signed-in user and the session's CSRF token,
  // or {"signed_in":false} when the request has no live session.
  HttpReply Describe(const HttpRequest& request);

  // The user of the request's session. A user deleted or renamed since signing
  // in is signed out; the administrator flag is read afresh each time.
  bool Current(const HttpRequest& request, SignedInUser* user);

  // Ends the password checks; sign-ins still waiting for one get 503.
  void Stop() { checks_.Stop(); }

 private:
  // Checks the password and answers, on a thread of the checks.
  HttpReply Check(const std::string& name, const std::string& password,
                  const std::string& address, const std::string& oldSession);

  std::string stateDir_;
  SessionStore* sessions_;
  LoginLimiter* limiter_;
  PasswordChecks checks_;
};

// The session cookie's name.
extern const char* const kSessionCookie;
