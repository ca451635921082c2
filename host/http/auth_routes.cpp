// Signing in and out against the state's user store.
#include "http/auth_routes.h"

#include "http/http_reply.h"

#include <json/json.h>

#include <thread>

const char* const kSessionCookie = "vexo_session";

namespace {

// How long a sign-in waits for its turn to be checked before it is answered 503.
constexpr std::chrono::seconds kCheckWait{5};

// The value of cookie `name` in the request's Cookie headers, or "".
std::string CookieValue(const httplib::Request& request, const std::string& name) {
  size_t count = request.get_header_value_count("Cookie");
  for (size_t i = 0; i < count; ++i) {
    std::string header = request.get_header_value("Cookie", i);
    size_t start = 0;
    while (start < header.size()) {
      size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      size_t first = header.find_first_not_of(' ', start);
      size_t equals = header.find('=', first);
      if (first < end && equals < end && header.compare(first, equals - first, name) == 0) {
        return header.substr(equals + 1, end - equals - 1);
      }
      start = end + 1;
    }
  }
  return "";
}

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

void SetCookie(const std::string& value, bool clear, httplib::Response* response) {
  std::string cookie = std::string(kSessionCookie) + "=" + value +
                       "; HttpOnly; SameSite=Strict; Path=/";
  if (clear) cookie += "; Max-Age=0";
  response->set_header("Set-Cookie", cookie);
}

}  // namespace

void Authenticator::Login(const FormFields& fields, const httplib::Request& request,
                          httplib::Response* response) {
  std::string name = FieldValue(fields, "username");
  std::string password = FieldValue(fields, "password");
  const std::string& address = request.remote_addr;
  LoginLimiter::Admission admission = limiter_->Begin(name, address);
  if (admission.retryAfter > 0) {
    response->set_header("Retry-After", std::to_string(admission.retryAfter));
    return SetHostError(429, "too many failed sign-ins; try again later", response);
  }
  // Held back before the check, whatever its outcome, so that how long the
  // answer takes tells nothing of the password.
  std::this_thread::sleep_for(admission.delay);
  UserRecord record;
  LoginOutcome outcome = Check(name, password, &record);
  limiter_->Finish(name, address, outcome);
  if (outcome == LoginOutcome::kNotChecked) {
    response->set_header("Retry-After", "1");
    return SetHostError(503, "too many sign-ins at once; try again shortly", response);
  }
  if (outcome == LoginOutcome::kWrong) return SetHostError(401, "wrong user name or password", response);
  std::string old = CookieValue(request, kSessionCookie);
  if (!old.empty()) sessions_->Remove(old);
  Session session = sessions_->Create(record.name);
  SetCookie(session.id, false, response);
  SetSuccessData(UserJson({record.name, record.admin, session.csrfToken}), response);
}

LoginOutcome Authenticator::Check(const std::string& name, const std::string& password,
                                  UserRecord* record) {
  if (name.empty() || password.empty()) return LoginOutcome::kWrong;
  ConcurrencyLimit::Place place(&checks_, kCheckWait);
  if (!place.taken()) return LoginOutcome::kNotChecked;
  return UserStore(stateDir_).Verify(name, password, record) ? LoginOutcome::kRight : LoginOutcome::kWrong;
}

void Authenticator::Logout(const httplib::Request& request, httplib::Response* response) {
  std::string id = CookieValue(request, kSessionCookie);
  if (!id.empty()) sessions_->Remove(id);
  SetCookie("", true, response);
  SetSuccessData(Json::Value(), response);
}

void Authenticator::Describe(const httplib::Request& request, httplib::Response* response) {
  // Nobody signed in is an answer, not an error: every page asks before it
  // knows, and a visitor's console stays free of failed requests.
  SignedInUser user;
  bool signedIn = Current(request, &user);
  Json::Value data = signedIn ? UserJson(user) : Json::Value(Json::objectValue);
  data["signed_in"] = signedIn;
  SetSuccessData(data, response);
}

bool Authenticator::Current(const httplib::Request& request, SignedInUser* user) {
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
