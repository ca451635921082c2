// The target of a request to `serve` (its path and query, as sent), read by
// the front ends' one URL decoding rather than the HTTP engine's.
#pragma once

#include "front/form_fields.h"
#include "http/http_request.h"

#include <string>

// The target's path, decoded (DecodeUrlPath): what the routes and the static
// files go by.
std::string DecodedPath(const HttpRequest& request);

// Appends the fields of the target's query to `fields`.
void ReadQueryFields(const HttpRequest& request, FormFields* fields);
