// The table of web API methods that the module hands to the host, and the
// entry points it names.
#pragma once

#include "webapi.h"

#include <cstdint>

// The module is built with hidden visibility; only what carries this is exported.
#define VEXO_EXPORT __attribute__((visibility("default")))

typedef void (*APIHandler)(VEXO::APIRequest*, VEXO::APIResponse*);

// One row of the table, in the platform's standard layout. A row whose fields are
// all zero ends the table.
struct APITableEntry {
  const char* apiName;
  int32_t version;
  const char* methodName;
  APIHandler handler;
};

extern "C" {
VEXO_EXPORT extern const APITableEntry gTable[];
// The first row of gTable; the same pointer on every call.
VEXO_EXPORT const APITableEntry* GetAPITable();
}

namespace VEXO {
namespace Core {
namespace Theme {

VEXO_EXPORT void GetConfig_v1(APIRequest* request, APIResponse* response);
VEXO_EXPORT void SetConfig_v1(APIRequest* request, APIResponse* response);
VEXO_EXPORT void ListImage_v1(APIRequest* request, APIResponse* response);
VEXO_EXPORT void UploadImage_v1(APIRequest* request, APIResponse* response);
VEXO_EXPORT void GetImage_v1(APIRequest* request, APIResponse* response);

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
