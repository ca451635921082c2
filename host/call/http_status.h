// The reason phrases of HTTP statuses, for every answer the host writes.
#pragma once

#include <string>

// The phrase of `status` ("Not Found" for 404) for the statuses the host
// answers with; "" for any other.
std::string ReasonPhrase(int status);
