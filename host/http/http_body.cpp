// Streaming the body of an API request without ever holding a file in memory.
#include "http/http_body.h"

#include <strings.h>

namespace {

bool HasType(const httplib::Request& request, const char* type) {
  std::string value = request.get_header_value("Content-Type");
  return strncasecmp(value.c_str(), type, strlen(type)) == 0;
}

// Counts the body's bytes against the limit.
class Budget {
 public:
  explicit Budget(size_t limit) : left_(limit) {}
  bool Take(size_t size) {
    if (size > left_) {
      exceeded_ = true;
      return false;
    }
    left_ -= size;
    return true;
  }
  bool exceeded() const { return exceeded_; }

 private:
  size_t left_;
  bool exceeded_ = false;
};

BodyResult Finish(bool read, const Budget& budget) {
  if (budget.exceeded()) return BodyResult::kTooLarge;
  return read ? BodyResult::kOk : BodyResult::kBroken;
}

// Once a file cannot be stored, nothing more is: the rest of the body is read
// to its end and dropped, so that the client gets its answer after sending it.
BodyResult ReadMultipart(const httplib::ContentReader& reader, Budget* budget,
                         FormFields* fields, UploadFiles* uploads) {
  bool inFile = false;
  bool read = reader(
      [&](const httplib::MultipartFormData& part) {
        inFile = !part.filename.empty();
        if (!inFile) {
          fields->emplace_back(part.name, "");
        } else if (!uploads->failure().failed()) {
          uploads->Begin(part.name, part.filename);
        }
        return true;
      },
      [&](const char* data, size_t size) {
        if (!budget->Take(size)) return false;
        if (!inFile) {
          fields->back().second.append(data, size);
        } else if (!uploads->failure().failed()) {
          uploads->Append(data, size);
        }
        return true;
      });
  if (uploads->failure().failed() && !budget->exceeded()) return BodyResult::kNotStored;
  return Finish(read, *budget);
}

}  // namespace

bool HasBody(const httplib::Request& request) {
  return request.get_header_value<uint64_t>("Content-Length") > 0 ||
         request.has_header("Transfer-Encoding");
}

BodyResult ReadApiBody(const httplib::Request& request, const httplib::ContentReader& reader,
                       size_t limit, FormFields* fields, UploadFiles* uploads) {
  // A body announced too large is refused unread; the connection is closed
  // after the answer, since the body is still on its way.
  if (request.get_header_value<uint64_t>("Content-Length") > limit) return BodyResult::kTooLarge;
  if (!HasBody(request)) return BodyResult::kOk;
  Budget budget(limit);
  if (request.is_multipart_form_data()) return ReadMultipart(reader, &budget, fields, uploads);
  bool urlencoded = HasType(request, "application/x-www-form-urlencoded");
  std::string body;
  bool read = reader([&](const char* data, size_t size) {
    if (!budget.Take(size)) return false;
    if (urlencoded) body.append(data, size);
    return true;
  });
  if (urlencoded) AddUrlEncodedFields(body, fields);
  return Finish(read, budget);
}

int AnonymousBodyRefusal(const httplib::Request& request) {
  if (!HasBody(request)) return 0;
  bool api = request.path == "/api";
  if (request.has_header("Transfer-Encoding")) return api ? 401 : 411;
  if (request.get_header_value<uint64_t>("Content-Length") > kAnonymousBodyLimit) {
    return api ? 401 : 413;
  }
  return 0;
}
