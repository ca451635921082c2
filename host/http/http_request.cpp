// Finding a request's header lines by name.
#include "http/http_request.h"

#include <strings.h>

const std::string* HttpRequest::Find(const std::string& name) const {
  for (const auto& header : headers) {
    // The pointer leads into `headers`, so it holds only while that vector is unchanged.
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return &header.second;
  }
  return nullptr;
}

std::string HttpRequest::Header(const std::string& name) const {
  const std::string* value = Find(name);
  // A missing header and one with an empty value look the same here; Has tells them apart.
  return value != nullptr ? *value : "";
}

std::vector<std::string> HttpRequest::All(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) values.push_back(header.second);
  }
  return values;
}
