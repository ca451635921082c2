// A scratch folder and a capture of what reaches descriptor 1, shared by the
// tests of downloads written to standard output and handed to a host's sink.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "scratch_folder.h"

namespace VEXO {

enum class Target { kFile, kAppendFile, kPipe, kReadOnly };

inline const char* TargetName(Target target) {
  switch (target) {
    case Target::kFile: return "file";
    case Target::kAppendFile: return "append file";
    case Target::kPipe: return "pipe";
    case Target::kReadOnly: return "read-only";
  }
  return "?";
}

inline std::string ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchFolder("webapi_download_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file of `size` bytes of every value, NUL included.
  std::string MakeFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return bytes;
  }

  // Runs `body` with descriptor 1 pointed at `target`; gives what reached it.
  std::string Capture(Target target, const std::function<int()>& body, int* rc) {
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    std::string out;
    if (target == Target::kPipe) {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      std::thread reader([&] { out = ReadAll(fds[0]); });
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
      *rc = body();
      fflush(stdout);
      dup2(saved, STDOUT_FILENO);  // closes the last write end: the reader ends
      reader.join();
      close(fds[0]);
    } else {
      std::string path = dir_ + "/captured";
      int flags = target == Target::kReadOnly ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC;
      if (target == Target::kAppendFile) flags |= O_APPEND;
      close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
      int fd = open(path.c_str(), flags, 0600);
      dup2(fd, STDOUT_FILENO);
      *rc = body();
      fflush(stdout);
      dup2(saved, STDOUT_FILENO);
      lseek(fd, 0, SEEK_SET);
      out = ReadAll(fd);
      close(fd);
    }
    close(saved);
    return out;
  }

  std::string dir_;
};

inline std::string Header(const std::string& type, size_t length) {
  return "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
}

}  // namespace VEXO
