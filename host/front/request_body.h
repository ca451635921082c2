// The body of a request as either front end receives it, pushed in pieces of
// any size: urlencoded fields, multipart fields and files, or a body of any
// other type read and dropped. `serve` feeds it what its HTTP engine reads,
// `cgi` what comes on standard input.
#pragma once

#include "base/status.h"
#include "front/form_fields.h"
#include "front/multipart_parser.h"
#include "front/upload_files.h"

#include <cstddef>
#include <memory>
#include <string>

class RequestBody {
 public:
  // Reads a body of the Content-Type `contentType`, of `limit` bytes at most,
  // into `fields` and `uploads`, which must outlive it.
  RequestBody(const std::string& contentType, size_t limit, FormFields* fields,
              UploadFiles* uploads);

  // Takes the next `size` bytes. False when no more should be read: the body
  // is over the limit, or malformed.
  bool Take(const char* data, size_t size);

  // Once no more comes: Ok, adding the fields of an urlencoded body, or the
  // refusal to answer. `ended` is false when the body did not come to its end
  // (the client went, or Take said to stop). An empty body has no fields,
  // whatever its type says. 413 for a body over the limit, 400 for one that is
  // malformed or cut short, and StorageFailure::status when a file could not
  // be stored (the rest of the body has been read then, and dropped).
  Status Finish(bool ended);

 private:
  enum class Kind { kUrlEncoded, kMultipart, kOther };

  size_t left_;
  bool tooLarge_ = false;
  size_t taken_ = 0;
  Kind kind_;
  FormFields* fields_;
  UploadFiles* uploads_;
  std::string urlEncoded_;
  std::unique_ptr<MultipartParser> multipart_;
};
