// Sign-in for `serve`: POST /auth/login, POST /auth/logout and GET /auth/session,
// and finding the signed-in user of any request by its session cookie.
#pragma once

#include "auth_limiter.h"
#include "session_store.h"

#include <httplib.h>

#include <string>

struct SignedInUser {
  std::string name;
  bool admin = false;
  std::string csrfToken;
};

class Authenticator {
 public:
  Authenticator(std::string stateDir, SessionStore* sessions, LoginLimiter* limiter)
      : stateDir_(std::move(stateDir)), sessions_(sessions), limiter_(limiter) {}

  // Form fields `username` and `password` (urlencoded or multipart). Success sets
  // the session cookie and answers the user; wrong credentials 401; a name or
  // address with too many recent failures 429 with Retry-After.
  void Login(const httplib::Request& request, httplib::Response* response);
  void Logout(const httplib::Request& request, httplib::Response* response);
  // {"signed_in":true} with the signed-in user and the session's CSRF token,
  // or {"signed_in":false} when the request has no live session.
  void Describe(const httplib::Request& request, httplib::Response* response);

  // The user of the request's session. A user deleted or renamed since signing
  // in is signed out; the administrator flag is read afresh each time.
  bool Current(const httplib::Request& request, SignedInUser* user);

 private:
  std::string stateDir_;
  SessionStore* sessions_;
  LoginLimiter* limiter_;
};

// The session cookie's name.
extern const char* const kSessionCookie;
