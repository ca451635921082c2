// The head of an API call's answer, as both front ends send it: status and
// reason, content type, the module's own header lines, caching and the
// sandbox of downloads.
#include "call/host_error.h"
#include "front/answer_head.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Makes answers of two kinds, a JSON envelope held in memory and output the module wrote itself,
// and compares the heads that MakeAnswerHead derives from them. The Headers helper folds the
// separate content type into the other header lines, so that one map describes a whole head. Host
// errors come from HostErrorAnswer and must get the same header lines as an envelope.
CallAnswer Envelope() {
  CallAnswer answer;
  answer.headers = {{"Content-Type", "application/json"}};
  answer.body = "{\"success\":true,\"data\":null}";
  return answer;
}

// The module's own output: a download when `status` is 200.
CallAnswer Output(int status, const std::string& reason, long long length,
                  std::vector<std::pair<std::string, std::string>> headers) {
  CallAnswer answer;
  answer.status = status;
  answer.reason = reason;
  answer.headers = std::move(headers);
  answer.bodyInOutput = true;
  answer.bodyOffset = 40;
  answer.bodyLength = length;
  return answer;
}

// The map makes the order of the lines irrelevant, and of two lines with the same name it keeps
// the first. An empty content type adds no entry, so a head without one differs from a head with
// any type.
std::map<std::string, std::string> Headers(const AnswerHead& head) {
  std::map<std::string, std::string> headers(head.headers.begin(), head.headers.end());
  if (!head.contentType.empty()) headers["Content-Type"] = head.contentType;
  return headers;
}

TEST(AnswerHeadTest, StatusHeadersAndCaching) {
  // Envelopes and host errors share these lines, and versionedUrl does not change them for an
  // envelope.
  const std::map<std::string, std::string> kEnvelope = {
      {"Content-Type", "application/json"},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"}};
  // Only output with status 200 gets the sandbox and a cache rule that depends on the URL: 86400
  // seconds, one day, when versioned, else "no-cache". The 404 stays "no-store" even with a
  // versioned URL. The module's Content-Length is left out of the expected head, its "sniff" and
  // "none" give way to the host's values, and X-Extra passes through.
  const struct {
    const char* what;
    CallAnswer answer;
    bool versionedUrl;
    int status;
    const char* reason;
    std::map<std::string, std::string> headers;
  } cases[] = {
      {"an envelope", Envelope(), false, 200, "OK", kEnvelope},
      {"an envelope, versioned or not", Envelope(), true, 200, "OK", kEnvelope},
      {"a host error", HostErrorAnswer(403, "no"), false, 403, "Forbidden", kEnvelope},
      {"a download of a versioned URL",
       Output(200, "OK", 5, {{"Content-Type", "image/png"}, {"Content-Length", "5"}}), true, 200,
       "OK",
       {{"Content-Type", "image/png"},
        {"Cache-Control", "private, max-age=86400"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "sandbox"}}},
      {"a download of any other URL", Output(200, "OK", 5, {{"Content-Type", "image/png"}}), false,
       200, "OK",
       {{"Content-Type", "image/png"},
        {"Cache-Control", "no-cache"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "sandbox"}}},
      {"a download without its type, and the module's headers that the host sets",
       Output(200, "OK", 5,
              {{"X-Content-Type-Options", "sniff"}, {"Content-Security-Policy", "none"},
               {"X-Extra", "kept"}}),
       false, 200, "OK",
       {{"Content-Type", "application/octet-stream"},
        {"Cache-Control", "no-cache"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "sandbox"},
        {"X-Extra", "kept"}}},
      {"the module's 404: the host's reason for a status it knows",
       Output(404, "Nope", 0, {}), true, 404, "Not Found",
       {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}},
      {"the module's reason for a status the host does not know", Output(299, "Fine", 0, {}),
       false, 299, "Fine", {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}},
  };
  for (const auto& c : cases) {
    AnswerHead head = MakeAnswerHead(c.answer, c.versionedUrl);
    EXPECT_EQ(head.status, c.status) << c.what;
    // For 404 the module's "Nope" is replaced by "Not Found", while "Fine" survives because the
    // host has no reason of its own for 299.
    EXPECT_EQ(head.reason, c.reason) << c.what;
    EXPECT_EQ(Headers(head), c.headers) << c.what;
  }
}

// Host errors are written like the module's answers: non-ASCII text as it is.
TEST(AnswerHeadTest, HostErrorsKeepTheirText) {
  CallAnswer error = HostErrorAnswer(400, "the user name \"j\xC3\xBCrgen\" is not allowed");
  // The body is compared as text, so the order of the keys and the absence of spaces and of a
  // final line break count too.
  EXPECT_EQ(error.body,
            "{\"success\":false,\"error\":{\"code\":400,\"message\":"
            "\"the user name \\\"j\xC3\xBCrgen\\\" is not allowed\"}}");
  EXPECT_EQ(error.reason, "Bad Request");
}

}  // namespace
