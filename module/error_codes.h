// The error codes of the theme module's answers (APIResponse::SetError), the
// same for both of its APIs.
#pragma once

namespace VEXO {
namespace Core {
namespace Theme {

enum ErrorCode : int {
  kErrorBadParam = 4000,  // a parameter is missing or refused
  kErrorApply = 4001,     // applying or storing the request failed
  kErrorFileType = 4002,  // the uploaded file is not an accepted image
  kErrorLogoSize = 4003,  // the uploaded logo fails the size check
};

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
