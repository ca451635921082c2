// A small multipart/form-data parser over a body in memory (a mapped file).
#include "front/cgi_multipart.h"

#include <strings.h>

#include <cstring>

namespace {

// Splits a multipart body that lies complete in memory into text fields and upload files, in one
// forward pass. ParseMultipart moves from delimiter to delimiter with Find, gives each header
// block to ParseHead, and sends the bytes before the next delimiter to the fields or the uploads.
// Parameter serves both the content type and the disposition line. Parts are stored as they are
// met, so a false return can leave earlier parts in the outputs.
const char* Find(const char* begin, const char* end, const std::string& needle) {
  if (begin == end) return nullptr;  // memmem must not be given a null haystack
  void* found = memmem(begin, static_cast<size_t>(end - begin), needle.data(), needle.size());
  return found != nullptr ? static_cast<const char*>(found) : nullptr;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of `key` among "; "-separated parameters, without its quotes.
bool Parameter(const std::string& header, const std::string& key, std::string* value) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string part = Trim(header.substr(start, end - start));
    size_t equals = part.find('=');
    if (equals != std::string::npos && strcasecmp(part.substr(0, equals).c_str(), key.c_str()) == 0) {
      *value = part.substr(equals + 1);
      // A lone quote is both front and back of its value; the size check keeps size() - 2 from
      // wrapping around.
      if (value->size() >= 2 && value->front() == '"' && value->back() == '"') {
        *value = value->substr(1, value->size() - 2);
      }
      return true;
    }
    start = end + 1;
  }
  return false;
}

struct PartHead {
  std::string name;
  std::string fileName;
  bool isFile = false;
};

// Reads the header lines of one part; false without a form-data disposition.
bool ParseHead(const std::string& block, PartHead* head) {
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    static const char kDisposition[] = "content-disposition:";
    if (strncasecmp(line.c_str(), kDisposition, sizeof kDisposition - 1) == 0) {
      std::string value = line.substr(sizeof kDisposition - 1);
      // A filename that is present but empty leaves isFile false, so the part becomes a text
      // field.
      head->isFile = Parameter(value, "filename", &head->fileName) && !head->fileName.empty();
      if (!Parameter(value, "name", &head->name)) return false;
    }
    start = end + 2;
  }
  return !head->name.empty();
}

}  // namespace

std::string MultipartBoundary(const std::string& contentType) {
  static const char kType[] = "multipart/form-data";
  if (strncasecmp(contentType.c_str(), kType, sizeof kType - 1) != 0) return "";
  std::string boundary;
  return Parameter(contentType, "boundary", &boundary) ? boundary : "";
}

bool ParseMultipart(const char* data, size_t size, const std::string& boundary,
                    FormFields* fields, UploadFiles* uploads) {
  const char* end = data + size;
  const std::string delimiter = "--" + boundary;
  // For an empty body Find returns null before memmem is reached, and the parse is refused below.
  const char* at = Find(data, end, delimiter);
  if (boundary.empty() || at == nullptr) return false;
  const std::string nextDelimiter = "\r\n" + delimiter;
  for (;;) {
    at += delimiter.size();
    if (end - at >= 2 && memcmp(at, "--", 2) == 0) return true;
    if (end - at < 2 || memcmp(at, "\r\n", 2) != 0) return false;
    at += 2;
    const char* headEnd = Find(at, end, "\r\n\r\n");
    if (headEnd == nullptr) return false;
    PartHead head;
    if (!ParseHead(std::string(at, headEnd), &head)) return false;
    const char* body = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter, not to the content. With
    // boundary "b", content "hi\r\n--b--" gives a length of 2.
    const char* bodyEnd = Find(body, end, nextDelimiter);
    if (bodyEnd == nullptr) return false;
    size_t length = static_cast<size_t>(bodyEnd - body);
    if (head.isFile) {
      if (!uploads->Begin(head.name, head.fileName) || !uploads->Append(body, length)) return false;
    } else {
      fields->emplace_back(head.name, std::string(body, length));
    }
    // Skips only the line break, so that `at` stands on the "--" of the delimiter, as the top of
    // the loop expects when it adds delimiter.size().
    at = bodyEnd + 2;
  }
}
