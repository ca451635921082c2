// Answers of `serve` in httplib's terms.
#include "http/http_reply.h"

#include "call/host_error.h"
#include "front/answer_head.h"
#include "webapi.h"

#include <memory>

namespace {

constexpr size_t kChunk = 256 * 1024;

void SetJson(int status, const std::string& body, httplib::Response* response) {
  response->status = status;
  response->set_header("Cache-Control", "no-store");
  response->set_header("X-Content-Type-Options", "nosniff");
  response->set_content(body, "application/json");
}

}  // namespace

void SetHostError(int status, const std::string& message, httplib::Response* response) {
  SetJson(status, HostErrorAnswer(status, message).body, response);
}

void SetHostError(const Status& refusal, httplib::Response* response) {
  SetHostError(refusal.httpStatus(), refusal.message(), response);
}

void SetHostErrorThenClose(const Status& refusal, httplib::Response* response) {
  SetHostError(refusal, response);
  response->set_header("Connection", "close");
  // httplib keeps a connection whatever an answer's Connection header says,
  // but ends it when a content provider fails: this one sends the whole body
  // first.
  auto body = std::make_shared<std::string>(std::move(response->body));
  response->body.clear();
  response->headers.erase("Content-Type");
  response->set_content_provider(body->size(), "application/json",
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                   sink.write(body->data() + offset, length);
                                   return false;
                                 });
}

void SetSuccessData(const Json::Value& data, httplib::Response* response) {
  SetJson(200, VEXO::SuccessEnvelope(data), response);
}

void SetCallAnswer(const CallAnswer& answer, UniqueFd output, bool versionedUrl,
                   httplib::Response* response) {
  AnswerHead head = MakeAnswerHead(answer, versionedUrl);
  response->status = head.status;
  for (const auto& header : head.headers) response->headers.emplace(header.first, header.second);
  if (!answer.bodyInOutput) {
    if (!answer.body.empty()) response->set_content(answer.body, head.contentType);
    return;
  }
  if (answer.bodyLength <= 0) return;
  SetFileContent(std::make_shared<UniqueFd>(std::move(output)),
                 static_cast<off_t>(answer.bodyOffset), static_cast<size_t>(answer.bodyLength),
                 head.contentType, response);
}

void SetFileContent(std::shared_ptr<UniqueFd> fd, off_t start, size_t length,
                    const std::string& contentType, httplib::Response* response) {
  response->set_content_provider(
      length, contentType, [fd, start](size_t offset, size_t left, httplib::DataSink& sink) {
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        size_t want = left < kChunk ? left : kChunk;
        ssize_t got = pread(fd->get(), buffer.get(), want, start + static_cast<off_t>(offset));
        if (got <= 0) return false;
        return sink.write(buffer.get(), static_cast<size_t>(got));
      });
}
