// Writing answers into httplib responses: the host's own errors, JSON data, and
// an API call's answer with its body streamed from the call's output file.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"

#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <string>

// {"success":false,"error":{"code":STATUS,"message":MESSAGE}} with that status.
void SetHostError(int status, const std::string& message, httplib::Response* response);
// The same for a status that Status::Http made.
void SetHostError(const Status& refusal, httplib::Response* response);
// SetHostError, and the connection ends once the answer is sent, so that
// nothing more that the client sent on it (the rest of a body that was not
// read) is taken for a request.
void SetHostErrorThenClose(const Status& refusal, httplib::Response* response);
// {"success":true,"data":DATA} with status 200.
void SetSuccessData(const Json::Value& data, httplib::Response* response);
// The call's answer as MakeAnswerHead describes it; a body in `output` is sent
// from that file, which the response keeps open until it has been sent.
void SetCallAnswer(const CallAnswer& answer, UniqueFd output, bool versionedUrl,
                   httplib::Response* response);
// Sends `length` bytes of the file `fd` from `start`, read in large chunks.
void SetFileContent(std::shared_ptr<UniqueFd> fd, off_t start, size_t length,
                    const std::string& contentType, httplib::Response* response);
