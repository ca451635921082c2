// Draws pictures with libvips from a coordinate image: cheap to compute even at
// 3840x2160, and each style clearly different from the others.
#include "state/generated_image.h"

#include "fd_io.h"
#include "state/vips_init.h"
#include "unique_fd.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vips/vips8>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

Status WritePicture(const std::string& path, int width, int height, const PictureStyle& style) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? ".png"
                              : path.substr(dot);
  // Named by the process, so that two processes drawing the same picture of a
  // new state at once do not write into one file.
  std::string partial = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." +
                        std::to_string(getpid()) + ".partial" + extension;
  try {
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage across = xy[0] * (360.0 * style.waves / width);
    vips::VImage blend = xy[1] * (1.0 / height) + across.sin() * 0.08;
    std::vector<double> scale, offset;
    for (int band = 0; band < 3; ++band) {
      scale.push_back(static_cast<double>(style.bottom[band]) - style.top[band]);
      offset.push_back(style.top[band]);
    }
    vips::VImage picture = blend.linear(scale, offset)
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(vips::VImage::option()->set(
                                   "interpretation", VIPS_INTERPRETATION_sRGB));
    picture.write_to_file(partial.c_str());
  } catch (const vips::VError& error) {
    std::remove(partial.c_str());
    return Status::Error("cannot draw " + path + ": " + error.what());
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return Status::Error("cannot write " + path);
  }
  return Status::Ok();
}

Status DrawAll(const std::vector<PictureJob>& jobs) {
  Status status = InitVips();
  for (size_t i = 0; i < jobs.size() && status.ok(); ++i) {
    status = WritePicture(jobs[i].path, jobs[i].width, jobs[i].height, jobs[i].style);
  }
  return status;
}

// Draws every picture in a child process; on failure writes the message to `reportFd`.
int DrawAllInChild(const std::vector<PictureJob>& jobs, int reportFd) {
  Status status = DrawAll(jobs);
  if (status.ok()) return 0;
  WriteAll(reportFd, status.message().data(), status.message().size());
  return 1;
}

bool SingleThreaded() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count == 1;
}

}  // namespace

Status WritePictures(const std::vector<PictureJob>& jobs) {
  if (jobs.empty()) return Status::Ok();
  // A process with threads already (libvips running in a test) could hang its
  // child in libvips, and has nothing left to keep clean: draw here.
  if (!SingleThreaded()) return DrawAll(jobs);
  int ends[2];
  if (pipe(ends) != 0) return Status::Error("cannot make a pipe to draw the pictures");
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return Status::Error("cannot start a process to draw the pictures");
  if (child == 0) {
    reader.Reset();
    _exit(DrawAllInChild(jobs, writer.get()));
  }
  writer.Reset();
  std::string message;
  ReadToEnd(reader.get(), &message);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::Ok();
  return Status::Error(message.empty() ? "the process drawing the pictures failed" : message);
}
