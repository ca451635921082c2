// A module for the worker tests only. It stands in for the theme module's
// login `get` (which anyone may call) and misbehaves on request: the parameter
// `fault` is "crash" (abort), "sleep" (for `seconds`), or absent (answer the
// worker's pid, so tests can tell workers apart).
#include "api_table.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void FaultyGet(VEXO::APIRequest* request, VEXO::APIResponse* response) {
  std::string fault = request->GetParam("fault", Json::Value("")).asString();
  if (fault == "crash") {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // a crash on purpose leaves no core file
    abort();
  }
  if (fault == "sleep") {
    sleep(static_cast<unsigned>(atoi(request->GetParam("seconds", Json::Value("1")).asCString())));
  }
  Json::Value data;
  data["pid"] = static_cast<int>(getpid());
  response->SetSuccess(data);
}

}  // namespace

const APITableEntry gTable[] = {
    {"VEXO.Core.Theme.Login", 1, "get", FaultyGet},
    {nullptr, 0, nullptr, nullptr},
};
const APITableEntry* GetAPITable() { return gTable; }
