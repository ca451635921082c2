// For the host: receiving a download as an open file instead of as bytes on
// standard output. A host that sends the answer itself (from another process,
// with sendfile, say) installs a sink for the length of one call; while it is
// installed, APIDownload::Output hands the sink the opened file, where its body
// lies and the header lines it would have written, and writes nothing to
// standard output. Without a sink, Output writes the answer as it always has.
// The module never sees the sink: to it, Output sent the file.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VEXO {

struct DownloadFile {
  int fd = -1;             // open for reading
  long long offset = 0;    // the body is `length` bytes of `fd` from `offset`
  long long length = 0;
  // Content-Type, Content-Length and X-Content-Type-Options, in the order and
  // with the values of the header lines that Output writes without a sink.
  std::vector<std::pair<std::string, std::string>> headers;
};

// Takes one download. Returning true, the sink owns `file.fd` and must close
// it; returning false, it refuses the download, Output closes the descriptor
// and fails (returns non-zero) as if the file could not be sent.
using DownloadSink = std::function<bool(const DownloadFile& file)>;

// Installs `sink` on the calling thread for the life of the object: every
// Output on that thread goes to it. The sink installed before (or none) comes
// back when the object goes. Output on other threads is not affected.
class DownloadSinkScope {
 public:
  explicit DownloadSinkScope(DownloadSink sink);
  ~DownloadSinkScope();
  DownloadSinkScope(const DownloadSinkScope&) = delete;
  DownloadSinkScope& operator=(const DownloadSinkScope&) = delete;

 private:
  DownloadSink sink_;
  const DownloadSink* before_;
};

// The sink installed on the calling thread, or null.
const DownloadSink* CurrentDownloadSink();

}  // namespace VEXO
