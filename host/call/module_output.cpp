// Splits the module's own output into its CGI header block and the body behind
// it. Only the header block is read; a download of any size stays in the file.
#include "call/module_output.h"

#include "base/number.h"
#include "call/host_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;

// The offset just past the blank line that ends the header block, or npos.
size_t HeaderEnd(const std::string& text) {
  size_t lineStart = 0;
  for (size_t newline = text.find('\n'); newline != std::string::npos;
       newline = text.find('\n', lineStart)) {
    size_t length = newline - lineStart;
    if (length == 0 || (length == 1 && text[lineStart] == '\r')) return newline + 1;
    lineStart = newline + 1;
  }
  return std::string::npos;
}

// Reads from the start of `fd` up to the blank line. Returns false when there is
// none within kMaxHeaderBytes.
bool ReadHeaderBlock(int fd, std::string* block, size_t* bodyOffset) {
  char buffer[4096];
  while (block->size() < kMaxHeaderBytes) {
    ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(block->size()));
    if (got <= 0) return false;
    block->append(buffer, static_cast<size_t>(got));
    size_t end = HeaderEnd(*block);
    if (end != std::string::npos) {
      *bodyOffset = end;
      block->resize(end);
      return true;
    }
  }
  return false;
}

// "404 Not Found" into 404 and "Not Found".
bool ParseStatus(const std::string& value, int* status, std::string* reason) {
  if (value.size() > 3 && value[3] != ' ') return false;
  if (!ReadNumber(std::string_view(value).substr(0, 3), 100, 999, status)) return false;
  *reason = value.size() > 4 ? value.substr(4) : "";
  return true;
}

bool ParseHeaderLines(const std::string& block, CallAnswer* answer) {
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    std::string line = block.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = line.substr(0, colon);
    size_t valueStart = line.find_first_not_of(" \t", colon + 1);
    std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
    if (name == "Status") {
      if (!ParseStatus(value, &answer->status, &answer->reason)) return false;
    } else {
      answer->headers.emplace_back(name, value);
    }
  }
  return true;
}

}  // namespace

void ParseModuleOutput(int fd, CallAnswer* answer) {
  std::string block;
  size_t bodyOffset = 0;
  struct stat info;
  CallAnswer parsed;
  if (fstat(fd, &info) != 0 || !ReadHeaderBlock(fd, &block, &bodyOffset)) {
    *answer = HostErrorAnswer(502, "the module's output is not an answer: no end of its header");
    return;
  }
  if (!ParseHeaderLines(block, &parsed)) {
    *answer = HostErrorAnswer(502, "the module's output is not an answer: a bad header line");
    return;
  }
  parsed.bodyInOutput = true;
  parsed.bodyOffset = static_cast<long long>(bodyOffset);
  parsed.bodyLength = static_cast<long long>(info.st_size) - parsed.bodyOffset;
  *answer = std::move(parsed);
}
