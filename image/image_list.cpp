// Placeholder until the image handler lands: every image operation answers 4001.
#include "image_handler.h"

namespace VEXO {
namespace Core {
namespace Theme {

void ImageHandler::List() { response->SetError(4001, Json::Value()); }
void ImageHandler::Upload() { response->SetError(4001, Json::Value()); }
void ImageHandler::Get() { response->SetError(4001, Json::Value()); }

}  // namespace Theme
}  // namespace Core
}  // namespace VEXO
