// Reading a module's own CGI answer: the header block is parsed, the body is
// located in the output file and never read.
#include "call/module_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The flush puts the text into the file before its descriptor is duplicated. The duplicate is the
// caller's to close. It shares the file offset, which now stands at the end of the text, so the
// parser cannot simply read on from there.
int FileWith(const std::string& text) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  return dup(fileno(file));
}

TEST(ModuleOutput, ParsesHeaderBlocks) {
  const struct {
    std::string output;
    int status;
    const char* reason;
    const char* headers;  // "Name=value;" each
    // Counts every byte up to and including the blank line: "Status: 404 Not Found" has 21 and the
    // two line ends 4, giving 25. Lines may end in "\r\n" or "\n", even mixed.
    long long bodyOffset;
  } cases[] = {
      {"Status: 404 Not Found\r\n\r\n", 404, "Not Found", "", 25},
      {"Content-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG", 200, "OK",
       "Content-Type=image/png;Content-Length=3;", 46},
      {"Content-Type: image/png\n\nPNG", 200, "OK", "Content-Type=image/png;", 25},
      {"Status: 302 Found\nLocation: /x\n\r\nbody", 302, "Found", "Location=/x;", 33},
      {"Status: 418\r\n\r\n", 418, "", "", 15},
      {"X-Empty:\r\n\r\n\r\n", 200, "OK", "X-Empty=;", 12},
      {"\r\nall body", 200, "OK", "", 2},
  };
  for (const auto& c : cases) {
    int fd = FileWith(c.output);
    CallAnswer answer;
    ParseModuleOutput(fd, &answer);
    close(fd);
    std::string headers;
    // The Status line goes into `status` and `reason` and must not show up among the headers.
    for (const auto& header : answer.headers) headers += header.first + "=" + header.second + ";";
    EXPECT_EQ(answer.status, c.status) << c.output;
    EXPECT_EQ(answer.reason, c.reason) << c.output;
    EXPECT_EQ(headers, c.headers) << c.output;
    EXPECT_TRUE(answer.bodyInOutput) << c.output;
    EXPECT_TRUE(answer.body.empty()) << c.output;
    EXPECT_EQ(answer.bodyOffset, c.bodyOffset) << c.output;
    EXPECT_EQ(answer.bodyLength, static_cast<long long>(c.output.size()) - c.bodyOffset)
        << c.output;
  }
}

TEST(ModuleOutput, RefusesWhatIsNoAnswer) {
  // Some rows never reach a blank line, others reach it with a line that has no colon, no name or
  // no three-digit status. All become a 502 whose body is in memory.
  const std::string cases[] = {
      "",
      "Content-Type: image/png\r\n",
      "Status: 404 Not Found\r\n",
      "no colon here\r\n\r\n",
      ": no name\r\n\r\n",
      "Status: four oh four\r\n\r\n",
      "Status: 4044\r\n\r\n",
      std::string(70 * 1024, 'x'),
  };
  for (const std::string& output : cases) {
    int fd = FileWith(output);
    CallAnswer answer;
    ParseModuleOutput(fd, &answer);
    close(fd);
    // Only the first 40 characters are printed, which keeps the 70 KiB case out of the message.
    EXPECT_EQ(answer.status, 502) << output.substr(0, 40);
    EXPECT_FALSE(answer.bodyInOutput) << output.substr(0, 40);
    EXPECT_NE(answer.body.find("\"code\":502"), std::string::npos) << answer.body;
  }
}

}  // namespace
