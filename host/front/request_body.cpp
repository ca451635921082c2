// Dispatches a body to the reading its type asks for, and keeps its size
// within the limit.
#include "front/request_body.h"

#include <strings.h>

namespace {

// Chooses one of three readings from the content type at construction, after which Take counts
// each piece against the limit before passing it on. Multipart bytes are parsed as they arrive,
// urlencoded text is gathered whole, and other bodies are only counted. Finish belongs after the
// last Take and is called once, since a second call would add the urlencoded fields again.
bool IsUrlEncoded(const std::string& contentType) {
  static const char kType[] = "application/x-www-form-urlencoded";
  return strncasecmp(contentType.c_str(), kType, sizeof kType - 1) == 0;
}

}  // namespace

RequestBody::RequestBody(const std::string& contentType, size_t limit, FormFields* fields,
                         UploadFiles* uploads)
    : left_(limit), kind_(Kind::kOther), fields_(fields), uploads_(uploads) {
  std::string boundary = MultipartBoundary(contentType);
  if (!boundary.empty()) {
    kind_ = Kind::kMultipart;
    multipart_.reset(new MultipartParser(boundary, fields, uploads));
  } else if (IsUrlEncoded(contentType)) {
    kind_ = Kind::kUrlEncoded;
  }
}

bool RequestBody::Take(const char* data, size_t size) {
  // Compares with what remains, so no sum can overflow: with 2 bytes left, a piece of 3 is refused
  // whole.
  if (size > left_) {
    tooLarge_ = true;
    return false;
  }
  left_ -= size;
  taken_ += size;
  switch (kind_) {
    case Kind::kUrlEncoded:
      urlEncoded_.append(data, size);
      return true;
    case Kind::kMultipart:
      return multipart_->Feed(data, size);
    case Kind::kOther:
      return true;
  }
  return true;
}

Status RequestBody::Finish(bool ended) {
  if (tooLarge_) return Status::Http(413, "the request body is too large");
  if (uploads_->failure().failed()) return uploads_->failure().status();
  // Precedes the multipart check, which would refuse an empty body for lacking its final
  // delimiter.
  if (taken_ == 0 && ended) return Status::Ok();
  if (!ended || (kind_ == Kind::kMultipart && !multipart_->complete())) {
    return Status::Http(400, "the request body could not be read");
  }
  if (kind_ == Kind::kUrlEncoded) AddUrlEncodedFields(urlEncoded_, fields_);
  return Status::Ok();
}
