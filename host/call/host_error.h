// The answers of the host itself, as opposed to the module's: an HTTP status
// and a JSON envelope that says what went wrong.
#pragma once

#include "call/call_request.h"

#include <optional>
#include <string>

// {"success":false,"error":{"code":STATUS,"message":MESSAGE}} with that status,
// its reason phrase and Content-Type: application/json.
CallAnswer HostErrorAnswer(int status, const std::string& message);

// The 400 for a call whose user name could not name a folder (the preference
// directory, or what a host call records); none for a name that can.
std::optional<CallAnswer> UserNameRefusal(const CallRequest& request);
