// Signing in and out against the state's user store.
#include "http/auth_routes.h"

#include <json/json.h>

const char* const kSessionCookie = "vexo_session";

namespace {

// How long a sign-in waits for its turn to be checked before it is answered 503.
constexpr std::chrono::seconds kCheckWait{5};

// The value of cookie `name` in the request's Cookie headers, or "".
std::string CookieValue(const HttpRequest& request, const std::string& name) {
  // A request may carry several Cookie headers; the first cookie of that name wins.
  for (const std::string& header : request.All("Cookie")) {
    size_t start = 0;
    while (start < header.size()) {
      size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      size_t first = header.find_first_not_of(' ', start);
      size_t equals = header.find('=', first);
      // `equals < end` keeps a cookie without "=" from borrowing the next one's: in "a; b=1" the
      // piece "a" ends at 1 but the "=" found is at 4. `first < end` skips blank pieces, including
      // npos when only spaces remain.
      if (first < end && equals < end && header.compare(first, equals - first, name) == 0) {
        return header.substr(equals + 1, end - equals - 1);
      }
      start = end + 1;
    }
  }
  return "";
}

// A missing field and an empty one look the same to the caller; Check turns down both.
std::string FieldValue(const FormFields& fields, const std::string& name) {
  const std::string* value = FindField(fields, name);
  return value != nullptr ? *value : "";
}

Json::Value UserJson(const SignedInUser& user) {
  Json::Value data;
  data["username"] = user.name;
  data["is_admin"] = user.admin;
  data["csrf_token"] = user.csrfToken;
  return data;
}

// Clearing must repeat the name and path the cookie was set with, or the browser keeps the old
// one; Max-Age=0 makes it expire at once. Without Max-Age it lasts for the browser's session.
void SetCookie(const std::string& value, bool clear, HttpReply* reply) {
  std::string cookie = std::string(kSessionCookie) + "=" + value +
                       "; HttpOnly; SameSite=Strict; Path=/";
  if (clear) cookie += "; Max-Age=0";
  reply->headers.emplace_back("Set-Cookie", cookie);
}

HttpReply RetryLater(int status, const std::string& message, long long seconds) {
  HttpReply reply = HostErrorReply(status, message);
  reply.headers.emplace_back("Retry-After", std::to_string(seconds));
  return reply;
}

}  // namespace

Authenticator::Authenticator(std::string stateDir, SessionStore* sessions, LoginLimiter* limiter,
                             int checksAtOnce)
    : stateDir_(std::move(stateDir)),
      sessions_(sessions),
      limiter_(limiter),
      checks_(checksAtOnce, kCheckWait) {}

// Asks the limiter first, then queues the password check with the limiter's delay. Each admitted
// attempt must reach Finish once, through Check or through the callback for no free check;
// otherwise it would stay counted as under way.
void Authenticator::Login(const FormFields& fields, const HttpRequest& request,
                          std::function<void(HttpReply)> done) {
  std::string name = FieldValue(fields, "username");
  std::string password = FieldValue(fields, "password");
  // Copied, like the name and password, because the callbacks may run on another thread after this
  // call has returned.
  std::string address = request.address;
  LoginLimiter::Admission admission = limiter_->Begin(name, address);
  if (admission.retryAfter > 0) {
    return done(RetryLater(429, "too many failed sign-ins; try again later", admission.retryAfter));
  }
  std::string oldSession = CookieValue(request, kSessionCookie);
  // Held back before the check, whatever its outcome, so that how long the
  // answer takes tells nothing of the password.
  checks_.Submit(
      admission.delay,
      [=] { done(Check(name, password, address, oldSession)); },
      [=] {
        // Gives back the attempt's place without counting a failure, as the password was never
        // tried.
        limiter_->Finish(name, address, LoginOutcome::kNotChecked);
        done(RetryLater(503, "too many sign-ins at once; try again shortly", 1));
      });
}

HttpReply Authenticator::Check(const std::string& name, const std::string& password,
                               const std::string& address, const std::string& oldSession) {
  UserRecord record;
  // An empty field skips the costly Verify but still counts as a wrong attempt.
  bool right = !name.empty() && !password.empty() &&
               UserStore(stateDir_).Verify(name, password, &record);
  limiter_->Finish(name, address, right ? LoginOutcome::kRight : LoginOutcome::kWrong);
  if (!right) return HostErrorReply(401, "wrong user name or password");
  // The browser's earlier session ends only after a successful sign-in, so a failed attempt leaves
  // it signed in. The new session gets its own id and CSRF token.
  if (!oldSession.empty()) sessions_->Remove(oldSession);
  Session session = sessions_->Create(record.name);
  HttpReply reply = SuccessReply(UserJson({record.name, record.admin, session.csrfToken}));
  SetCookie(session.id, false, &reply);
  return reply;
}

// Succeeds without a session too, and clears the cookie either way, so signing out twice does no
// harm.
HttpReply Authenticator::Logout(const HttpRequest& request) {
  std::string id = CookieValue(request, kSessionCookie);
  if (!id.empty()) sessions_->Remove(id);
  HttpReply reply = SuccessReply(Json::Value());
  SetCookie("", true, &reply);
  return reply;
}

HttpReply Authenticator::Describe(const HttpRequest& request) {
  // Nobody signed in is an answer, not an error: every page asks before it
  // knows, and a visitor's console stays free of failed requests.
  SignedInUser user;
  bool signedIn = Current(request, &user);
  Json::Value data = signedIn ? UserJson(user) : Json::Value(Json::objectValue);
  data["signed_in"] = signedIn;
  return SuccessReply(data);
}

// Goes from cookie to session to user record, and fills `user` only when all three are found. The
// name and administrator flag come from the store, the CSRF token from the session.
bool Authenticator::Current(const HttpRequest& request, SignedInUser* user) {
  std::string id = CookieValue(request, kSessionCookie);
  Session session;
  if (id.empty() || !sessions_->Find(id, &session)) return false;
  UserRecord record;
  if (!UserStore(stateDir_).Find(session.user, &record)) {
    sessions_->Remove(id);
    return false;
  }
  *user = {record.name, record.admin, session.csrfToken};
  return true;
}
