// How `serve` reads multipart bodies: the table that both front ends read alike,
// sent in one piece and in pieces of a few bytes.
#include "multipart_table.h"
#include "serve_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MultipartTest : public SharedServerTest<MultipartTest> {
 protected:
  static void SetUpTestSuite() { StartServer({"--modules", VEXO_FAULT_MODULES}); }
};

const std::string kTarget = ApiTarget("VEXO.Core.Theme.Image", "upload");

TEST_F(MultipartTest, TheTableOfBodies) {
  Session alice(*server_, "alice");
  CheckMultipartTable([&](const std::string& body) {
    httplib::Result result = alice.PostBody(kTarget, body, multipart_table::kContentType);
    if (!result) return multipart_table::Answer{0, httplib::to_string(result.error())};
    return multipart_table::Answer{result->status, result->body};
  });
}

// A body that comes in small chunks reads as the same body.
TEST_F(MultipartTest, ABodyInChunksOfAFewBytes) {
  Session alice(*server_, "alice");
  CheckMultipartTable([&](const std::string& body) {
    std::string head = "POST " + kTarget + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                       "Transfer-Encoding: chunked\r\nCookie: " + alice.cookie() +
                       "\r\nX-CSRF-Token: " + alice.csrfToken() +
                       "\r\nContent-Type: " + multipart_table::kContentType + "\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 5) {
      std::string piece = body.substr(at, 5);
      char size[16];
      snprintf(size, sizeof size, "%zx\r\n", piece.size());
      head += size + piece + "\r\n";
    }
    std::string answer = server_->Raw(head + "0\r\n\r\n");
    size_t bodyStart = answer.find("\r\n\r\n");
    if (answer.size() < 12 || bodyStart == std::string::npos) return multipart_table::Answer{0, answer};
    return multipart_table::Answer{std::stoi(answer.substr(9, 3)), answer.substr(bodyStart + 4)};
  });
}

}  // namespace
