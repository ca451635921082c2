// The sink of the calling thread. A call runs on one thread from start to end,
// so a thread-local pointer ties a sink to the call that installed it.
#include "download_sink.h"

namespace VEXO {

namespace {

thread_local const DownloadSink* tSink = nullptr;

}  // namespace

DownloadSinkScope::DownloadSinkScope(DownloadSink sink) : sink_(std::move(sink)), before_(tSink) {
  tSink = &sink_;
}

DownloadSinkScope::~DownloadSinkScope() { tSink = before_; }

const DownloadSink* CurrentDownloadSink() { return tSink; }

}  // namespace VEXO
