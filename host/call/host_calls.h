// The host's own calls: operations of the host itself (the theme snapshots,
// for one) that `serve`'s routes under /host/ hand to the workers exactly as
// they hand a module's call, so that time limits, worker crashes, downloads
// sent from their file and spooled uploads work for them alike. A request is a
// host call only when its `hostCall` is set, which only those routes do: /api,
// `cgi` and `call` reach the modules alone, whatever api name they are given.
#pragma once

#include "base/status.h"
#include "call/call_request.h"
#include "unique_fd.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Answers one host call. `outputFd` is the call's output file, empty, which a
// download may be written into (HostOutputAnswer); `download` takes a file
// sent as it is (HostFileAnswer). Runs in a worker, one call at a time.
using HostCallHandler =
    std::function<CallAnswer(const CallRequest& request, int outputFd, UniqueFd* download)>;

// The host calls a worker can run, by api name and method.
class HostCallTable {
 public:
  // Adds the handler of `method` of `api`, replacing one added before.
  void Add(const std::string& api, const std::string& method, HostCallHandler handler);
  // The handler, or null when there is none.
  const HostCallHandler* Find(const std::string& api, const std::string& method) const;

 private:
  std::map<std::pair<std::string, std::string>, HostCallHandler> handlers_;
};

// Runs `request` with its handler in `table`: a host error of 404 when there
// is none, 400 for a user name that IsSafeUserName refuses, 500 when the
// handler throws.
CallAnswer RunHostCall(const HostCallTable& table, const CallRequest& request, int outputFd,
                       UniqueFd* download);

// What handlers answer with. {"success":true,"data":DATA}, status 200:
CallAnswer HostDataAnswer(const Json::Value& data);
// The host error of a failed Status: its httpStatus, or 500 for a host error.
CallAnswer HostFailureAnswer(const Status& failure);
// HostDataAnswer of `data` when `status` is ok, else HostFailureAnswer.
CallAnswer HostDataOrFailure(const Status& status, const Json::Value& data);
// The whole of the open file `file` as a download of `contentType` with the
// header lines `headers`, sent from the file unread (it goes to `download`).
// 500 when the file cannot be read.
CallAnswer HostFileAnswer(UniqueFd file, const std::string& contentType,
                          std::vector<std::pair<std::string, std::string>> headers,
                          UniqueFd* download);
// What the handler wrote into `outputFd`, from its start, as a download of
// `contentType` with `headers`.
CallAnswer HostOutputAnswer(int outputFd, const std::string& contentType,
                            std::vector<std::pair<std::string, std::string>> headers);
