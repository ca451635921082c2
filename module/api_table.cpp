// The module's API table and its five entry points: each makes a handler on its
// stack and calls one operation, which does all the work and all the answering.
#include "api_table.h"

#include "image_handler.h"
#include "login_config_handler.h"

namespace VEXO {
namespace Core {
namespace Theme {

void GetConfig_v1(APIRequest* request, APIResponse* response) {
  LoginConfigHandler handler(request, response);
  handler.Get();
}

void SetConfig_v1(APIRequest* request, APIResponse* response) {
  LoginConfigHandler handler(request, response);
  handler.Set();
}

void ListImage_v1(APIRequest* request, APIResponse* response) {
  ImageHandler handler(request, response);
  handler.List();
}

void UploadImage_v1(APIRequest* request, APIResponse* response) {
  ImageHandler handler(request, response);
  handler.Upload();
}

void GetImage_v1(APIRequest* request, APIResponse* response) {
  ImageHandler handler(request, response);
  handler.Get();
}

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO

using namespace VEXO::Core::Theme;

extern "C" {

const APITableEntry gTable[] = {
    // apiName                  version  methodName  handler
    {"VEXO.Core.Theme.Login",   1,       "get",      GetConfig_v1},
    {"VEXO.Core.Theme.Login",   1,       "set",      SetConfig_v1},
    {"VEXO.Core.Theme.Image",   1,       "list",     ListImage_v1},
    {"VEXO.Core.Theme.Image",   1,       "upload",   UploadImage_v1},
    {"VEXO.Core.Theme.Image",   1,       "get",      GetImage_v1},
    {nullptr,                   0,       nullptr,    nullptr},
};

const APITableEntry* GetAPITable() { return gTable; }

}
