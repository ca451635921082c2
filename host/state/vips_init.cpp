// Starts libvips once: VIPS_INIT checks the library's ABI against the headers.
#include "state/vips_init.h"

#include <vips/vips8>

#include <mutex>

Status InitVips() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = VIPS_INIT("vexo-webapi") == 0; });
  if (!ok) return Status::Error(std::string("cannot start libvips: ") + vips_error_buffer());
  return Status::Ok();
}
