// The target of a request to `serve` (its path and query, as sent), read by
// the front ends' one URL decoding rather than httplib's.
#pragma once

#include "front/form_fields.h"

#include <httplib.h>

#include <string>

// The target's path, decoded (DecodeUrlPath): what the routes and the static
// files go by.
std::string DecodedPath(const httplib::Request& request);

// Appends the fields of the target's query to `fields`. httplib's own reading
// of the query keeps only what follows a value's last "=".
void ReadQueryFields(const httplib::Request& request, FormFields* fields);
