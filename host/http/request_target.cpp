// Splitting the target at its "?".
#include "http/request_target.h"

// Cuts the target at its first "?" before decoding, so an encoded "%3F" stays part of the path.
std::string DecodedPath(const HttpRequest& request) {
  return DecodeUrlPath(request.target.substr(0, request.target.find('?')));
}

void ReadQueryFields(const HttpRequest& request, FormFields* fields) {
  size_t query = request.target.find('?');
  if (query != std::string::npos) AddUrlEncodedFields(request.target.substr(query + 1), fields);
}
