// The answers of the host itself, as opposed to the module's: an HTTP status
// and a JSON envelope that says what went wrong.
#pragma once

#include "call/call_request.h"

#include <string>

// {"success":false,"error":{"code":STATUS,"message":MESSAGE}} with that status,
// its reason phrase and Content-Type: application/json.
CallAnswer HostErrorAnswer(int status, const std::string& message);
