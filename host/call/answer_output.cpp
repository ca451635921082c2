// Writing answers to descriptors, with errors that say what failed.
#include "call/answer_output.h"

#include "fd_io.h"

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it has to be called directly after the write that failed.
Status WriteError() {
  return Status::Error(std::string("cannot write the answer: ") + std::strerror(errno));
}

}  // namespace

std::string CgiHeaderText(const CallAnswer& answer) {
  std::string text;
  if (answer.status != 200) {
    text += "Status: " + std::to_string(answer.status);
    // Status 404 gives "Status: 404 Not Found" with that reason, and "Status: 404" without one.
    text += (answer.reason.empty() ? "" : " " + answer.reason) + "\r\n";
  }
  for (const auto& header : answer.headers) text += header.first + ": " + header.second + "\r\n";
  return text + "\r\n";
}

Status WriteText(int fd, const std::string& text) {
  return WriteAll(fd, text.data(), text.size()) ? Status::Ok() : WriteError();
}

// The offset counts within `outputFd`, so for a download that RunCall handed over as an open file,
// the caller passes that descriptor, not the call's output file.
Status WriteBody(const CallAnswer& answer, int outputFd, int destFd) {
  if (!answer.bodyInOutput) return WriteText(destFd, answer.body);
  bool sent = SendRange(outputFd, static_cast<off_t>(answer.bodyOffset),
                        static_cast<off_t>(answer.bodyLength), destFd);
  return sent ? Status::Ok() : WriteError();
}
