// The messages between the server, its workers and its spawner, as frames.
#include "workers/worker_protocol.h"

#include <string>

// The order of the writes is the format, as no field carries a name or tag. ReceiveCallRequest
// reads in this same order, so a field added here must be added there at the same place.
std::string CallRequestFrame(const CallRequest& request) {
  FrameWriter writer;
  writer.Text(request.api);
  writer.Int(request.version);
  writer.Text(request.method);
  writer.Text(request.user);
  writer.Pairs(request.params);
  writer.Int(static_cast<long long>(request.files.size()));
  for (const auto& file : request.files) {
    writer.Text(file.field);
    writer.Text(file.fileName);
    writer.Text(file.tmpPath);
  }
  writer.Int(request.hostCall ? 1 : 0);
  return writer.Frame();
}

ChannelResult ReceiveCallRequest(int socket, CallRequest* request) {
  std::string frame;
  ChannelResult result = ReceiveFrame(socket, &frame, nullptr);
  if (result != ChannelResult::kOk) return result;
  FrameReader reader(frame);
  size_t fileCount;
  bool ok = reader.Text(&request->api) && reader.Number(&request->version) &&
            reader.Text(&request->method) && reader.Text(&request->user) &&
            reader.Pairs(&request->params) && reader.Number(&fileCount) &&
            fileCount <= frame.size();
  // The count is held to the frame's size before this resize, so a garbage number cannot ask for a
  // huge vector. A count that passes but exceeds the files present fails in the text reads: each
  // file needs at least 12 bytes, three lengths of 4.
  if (ok) {
    request->files.resize(fileCount);
    for (auto& file : request->files) {
      ok = ok && reader.Text(&file.field) && reader.Text(&file.fileName) &&
           reader.Text(&file.tmpPath);
    }
  }
  long long hostCall = 0;
  ok = ok && reader.Int(&hostCall);
  request->hostCall = hostCall != 0;
  // A malformed request counts as a closed channel, which makes ServeCalls return and so ends the
  // worker.
  return ok ? ChannelResult::kOk : ChannelResult::kClosed;
}

bool SendCallAnswer(int socket, const CallAnswer& answer, int bodyFd) {
  FrameWriter writer;
  writer.Int(answer.status);
  writer.Text(answer.reason);
  writer.Pairs(answer.headers);
  writer.Text(answer.body);
  writer.Int(answer.success ? 1 : 0);
  writer.Int(answer.bodyInOutput ? 1 : 0);
  writer.Int(answer.bodyOffset);
  writer.Int(answer.bodyLength);
  return SendFrame(socket, writer.Frame(), bodyFd);
}

bool ReadCallAnswer(const std::string& frame, const UniqueFd& fd, CallAnswer* answer) {
  FrameReader reader(frame);
  long long success = 0;
  long long inOutput = 0;
  bool ok = reader.Number(&answer->status) && reader.Text(&answer->reason) &&
            reader.Pairs(&answer->headers) && reader.Text(&answer->body) &&
            reader.Int(&success) && reader.Int(&inOutput) && reader.Int(&answer->bodyOffset) &&
            reader.Int(&answer->bodyLength);
  answer->success = success != 0;
  answer->bodyInOutput = inOutput != 0;
  // The descriptor is required only when the flag is set; one that comes without the flag is no
  // error here.
  return ok && (!answer->bodyInOutput || fd.valid());
}

// SpawnOne passes a worker's pid with its channel, or a negated errno with no descriptor, and Ask
// tells the two apart by the sign.
bool SendFd(int socket, int fd, int value) {
  FrameWriter writer;
  writer.Int(value);
  return SendFrame(socket, writer.Frame(), fd);
}

bool ReceiveFd(int socket, UniqueFd* fd, int* value) {
  std::string frame;
  if (ReceiveFrame(socket, &frame, fd) != ChannelResult::kOk) return false;
  FrameReader reader(frame);
  // By now `fd` has been filled, so it can hold a descriptor even when this returns false.
  return reader.Number(value);
}
