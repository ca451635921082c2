// A push parser: Feed appends to what is pending and takes as many steps as the
// bytes allow. Content is passed on as soon as it cannot be the start of a
// delimiter, so what is held back is never longer than the delimiter.
#include "front/multipart_parser.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// A part's header lines may take this much at most, their line breaks but
// the blank line after them included; more is no form.
constexpr size_t kMostHeaderBytes = 16 * 1024;

using Parameters = std::vector<std::pair<std::string, std::string>>;

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A header value "TYPE; name=value; name="quoted value"": its type (trimmed) and
// its parameters, names lower-cased. A quoted value runs to the next '"'.
std::string ReadHeaderValue(const std::string& value, Parameters* parameters) {
  size_t at = value.find(';');
  std::string type = Trim(value.substr(0, at));
  while (at < value.size()) {
    ++at;  // past the ';'
    size_t equals = value.find_first_of("=;", at);
    if (equals == std::string::npos || value[equals] == ';') {
      at = equals;
      continue;
    }
    std::string name = Trim(value.substr(at, equals - at));
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t start = value.find_first_not_of(" \t", equals + 1);
    std::string parameter;
    if (start != std::string::npos && value[start] == '"') {
      size_t close = value.find('"', start + 1);
      parameter = value.substr(start + 1, close == std::string::npos ? close : close - start - 1);
      at = close == std::string::npos ? close : value.find(';', close);
    } else {
      at = value.find(';', equals);
      parameter = Trim(value.substr(equals + 1, at == std::string::npos ? at : at - equals - 1));
    }
    parameters->emplace_back(std::move(name), std::move(parameter));
  }
  return type;
}

const std::string* Parameter(const Parameters& parameters, const char* name) {
  for (const auto& parameter : parameters) {
    if (parameter.first == name) return &parameter.second;
  }
  return nullptr;
}

// The form-data disposition of a part's header lines: its name and file name.
// False without one, or without a name.
bool ReadDisposition(const std::string& head, std::string* name, std::string* fileName) {
  static const char kHeader[] = "content-disposition:";
  size_t start = 0;
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    if (strncasecmp(head.c_str() + start, kHeader, sizeof kHeader - 1) == 0) {
      Parameters parameters;
      size_t value = start + sizeof kHeader - 1;
      std::string type = ReadHeaderValue(head.substr(value, end - value), &parameters);
      const std::string* named = Parameter(parameters, "name");
      const std::string* file = Parameter(parameters, "filename");
      if (strcasecmp(type.c_str(), "form-data") != 0 || named == nullptr || named->empty()) {
        return false;
      }
      *name = *named;
      *fileName = file != nullptr ? *file : "";
      return true;
    }
    start = end + 2;
  }
  return false;
}

}  // namespace

std::string MultipartBoundary(const std::string& contentType) {
  Parameters parameters;
  std::string type = ReadHeaderValue(contentType, &parameters);
  const std::string* boundary = Parameter(parameters, "boundary");
  if (strcasecmp(type.c_str(), "multipart/form-data") != 0 || boundary == nullptr) return "";
  return *boundary;
}

MultipartParser::MultipartParser(const std::string& boundary, FormFields* fields,
                                 UploadFiles* uploads)
    : delimiter_("\r\n--" + boundary), fields_(fields), uploads_(uploads), pending_("\r\n") {
  // The first delimiter may open the body without a line break before it: the
  // line break is taken as given.
}

bool MultipartParser::Feed(const char* data, size_t size) {
  if (state_ == State::kDone) return true;
  if (state_ == State::kMalformed) return false;
  if (size == 0) return true;  // `data` may be null then
  size_t taken = TakeContentInPlace(data, size);
  pending_.append(data + taken, size - taken);
  while (Step()) {
  }
  return state_ != State::kMalformed;
}

// Content that comes in a piece of at least a delimiter's length is scanned
// where it lies, not copied into pending_ first, so that an upload's bytes are
// copied only into its file. Returns how much of `data` it took; the rest goes
// the usual way.
size_t MultipartParser::TakeContentInPlace(const char* data, size_t size) {
  const size_t length = delimiter_.size();
  if (state_ != State::kContent || size < length || pending_.size() >= length) return 0;
  // A delimiter that starts in what is pending ends within the first
  // length - 1 bytes of `data`.
  size_t carried = pending_.size();
  pending_.append(data, length - 1);
  bool startsInPending = pending_.find(delimiter_) != std::string::npos;
  pending_.resize(carried);
  if (startsInPending) return 0;
  TakeContent(pending_.data(), carried);
  pending_.clear();
  const void* found = memmem(data, size, delimiter_.data(), length);
  size_t usable = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data)
                                   : size - length + 1;
  TakeContent(data, usable);
  return usable;
}

// Takes one step with what is pending; false when it needs more bytes, or the
// body has ended or is malformed.
bool MultipartParser::Step() {
  switch (state_) {
    case State::kPreamble:
    case State::kContent: {
      size_t found = pending_.find(delimiter_);
      size_t usable = found != std::string::npos ? found
                      : pending_.size() >= delimiter_.size() ? pending_.size() - delimiter_.size() + 1
                                                             : 0;
      if (state_ == State::kContent) TakeContent(pending_.data(), usable);
      pending_.erase(0, found != std::string::npos ? found + delimiter_.size() : usable);
      if (found == std::string::npos) return false;
      state_ = State::kAfterDelimiter;
      return true;
    }
    case State::kAfterDelimiter:
      if (pending_.size() < 2) return false;
      if (pending_.compare(0, 2, "--") == 0) {
        state_ = State::kDone;
        pending_.clear();
        return false;
      }
      state_ = pending_.compare(0, 2, "\r\n") == 0 ? State::kHeaders : State::kMalformed;
      pending_.erase(0, 2);
      return state_ == State::kHeaders;
    case State::kHeaders: {
      // The limit holds for the header lines however they come: whole, or in
      // pieces that leave them unended for a while.
      size_t end = pending_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (pending_.size() >= kMostHeaderBytes + 4) state_ = State::kMalformed;
        return false;
      }
      if (end > kMostHeaderBytes || !StartPart(pending_.substr(0, end))) {
        state_ = State::kMalformed;
        return false;
      }
      pending_.erase(0, end + 4);
      state_ = State::kContent;
      return true;
    }
    case State::kDone:
    case State::kMalformed:
      break;
  }
  return false;
}

bool MultipartParser::StartPart(const std::string& head) {
  std::string name, fileName;
  if (!ReadDisposition(head, &name, &fileName)) return false;
  partIsFile_ = !fileName.empty();
  if (!partIsFile_) {
    fields_->emplace_back(name, "");
  } else if (!uploads_->failure().failed()) {
    uploads_->Begin(name, fileName);
  }
  return true;
}

void MultipartParser::TakeContent(const char* data, size_t size) {
  if (size == 0) return;
  if (!partIsFile_) {
    fields_->back().second.append(data, size);
  } else if (!uploads_->failure().failed()) {
    uploads_->Append(data, size);
  }
}
