// A fresh state folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

class TempState {
 public:
  TempState();
  ~TempState();
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;

  const std::string& path() const { return path_; }
  // The contents of `relative` (under the state), or "" when it cannot be read.
  std::string Read(const std::string& relative) const;
  // Writes `contents` to `relative`, making its folders.
  void Write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};
