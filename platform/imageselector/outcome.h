// The library's one error style: an inner step either succeeds or says why not;
// the public functions turn a failure into 0 and one log line.
#pragma once

#include <string>
#include <utility>

namespace ImageSelectorUtils {

struct Outcome {
  std::string error;  // empty on success

  bool ok() const { return error.empty(); }
  static Outcome Ok() { return {}; }
  static Outcome Fail(std::string why) { return {std::move(why)}; }
};

}  // namespace ImageSelectorUtils
