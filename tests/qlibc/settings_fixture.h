// A temporary folder of the test's own with helpers that make each settings
// check one line: write a file, read it back, get and set one key.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qlibc.h"
#include "scratch_folder.h"

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("qlibc_");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ + "/settings.conf";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteFile(const std::string& text) const {
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
  }
  std::string FileText() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The value of `key`, or "<absent>" when the read gives 0, "<error>" below 0.
  std::string Get(const std::string& key, int size = 8192) const {
    std::string buffer(static_cast<size_t>(size), 'Z');
    int rc = QLIBCFileGetKeyValue(file_.c_str(), key.c_str(), &buffer[0], size, 0);
    if (rc == 0) return "<absent>";
    if (rc < 0) return "<error>";
    return buffer.c_str();
  }
  int Set(const std::string& key, const std::string& value) const {
    return QLIBCFileSetKeyValue(file_.c_str(), key.c_str(), value.c_str());
  }

  std::string dir_;
  std::string file_;
};
