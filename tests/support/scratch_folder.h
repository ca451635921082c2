// A folder of a test's own under $TMPDIR (or /tmp), so that tests running at
// the same time never meet in each other's files.
#pragma once

#include <stdlib.h>

#include <string>

// Makes a new folder named `prefix` and six random characters; "" when it
// cannot be made.
inline std::string MakeScratchFolder(const std::string& prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  return mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}
