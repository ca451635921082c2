// Sign-in for `serve`: POST /auth/login, POST /auth/logout and GET /auth/session,
// and finding the signed-in user of any request by its session cookie.
#pragma once

#include "front/form_fields.h"
#include "http/auth_limiter.h"
#include "http/concurrency_limit.h"
#include "http/session_store.h"
#include "state/user_store.h"

#include <httplib.h>

#include <string>

struct SignedInUser {
  std::string name;
  bool admin = false;
  std::string csrfToken;
};

class Authenticator {
 public:
  // At most `checksAtOnce` passwords are checked at once (each check takes 64 MiB).
  Authenticator(std::string stateDir, SessionStore* sessions, LoginLimiter* limiter, int checksAtOnce)
      : stateDir_(std::move(stateDir)), sessions_(sessions), limiter_(limiter), checks_(checksAtOnce) {}

  // Signs in with the fields `username` and `password` of the request (its
  // query and body, the last value of each). Success sets the session cookie
  // and answers the user; wrong credentials 401; what the limiter refuses 429
  // with Retry-After; 503 with Retry-After when no check could start within a
  // few seconds.
  void Login(const FormFields& fields, const httplib::Request& request,
             httplib::Response* response);
  void Logout(const httplib::Request& request, httplib::Response* response);
  // {"signed_in":true} with the signed-in user and the session's CSRF token,
  // or {"signed_in":false} when the request has no live session.
  void Describe(const httplib::Request& request, httplib::Response* response);

  // The user of the request's session. A user deleted or renamed since signing
  // in is signed out; the administrator flag is read afresh each time.
  bool Current(const httplib::Request& request, SignedInUser* user);

 private:
  LoginOutcome Check(const std::string& name, const std::string& password, UserRecord* record);

  std::string stateDir_;
  SessionStore* sessions_;
  LoginLimiter* limiter_;
  ConcurrencyLimit checks_;
};

// The session cookie's name.
extern const char* const kSessionCookie;
