// The pictures, the upload and the child runs of the upload benchmarks.
#include "bench_runs.h"

#include "image_selector.h"
#include "state/sandbox.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Red climbs from 0 to about 200 left to right, green from 0 to about 180 top to bottom, and blue
// along the diagonal from 60 to about 210. One noise image is added to all three bands, so the
// grain shifts them together.
vips::VImage Grain(int width, int height) {
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage x = xy[0];
  vips::VImage y = xy[1];
  vips::VImage grain =
      vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 12.0));
  vips::VImage red = x * (200.0 / width) + grain;
  vips::VImage green = y * (180.0 / height) + grain;
  vips::VImage blue = (x + y) * (150.0 / (width + height)) + 60 + grain;
  // The sums are floating point and the noise can push them below 0; the cast clips them to
  // 0..255. The copy changes no pixels, it only tags the bands as sRGB.
  return vips::VImage::bandjoin({red, green, blue})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

std::string Self() {
  char path[4096] = {};
  // readlink writes no terminating zero, so its returned length sets the string's size. A failure
  // gives -1 and so an empty path.
  ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<size_t>(size)) : "";
}

// libvips evaluates lazily: most pixels are computed inside the save call, so that is where errors
// surface as VError. The result becomes the child's exit code, which RunSelf checks.
int MakePicture(const std::string& kind, const char* path, int width, int height) {
  if (VIPS_INIT("upload_bench") != 0) return 1;
  try {
    if (kind == "photo" || kind == "progressive" || kind == "progressive420") {
      Grain(width, height)
          .jpegsave(path, vips::VImage::option()
                              ->set("Q", 90)
                              ->set("interlace", kind != "photo")
                              ->set("subsample_mode", kind == "progressive420"
                                                          ? VIPS_FOREIGN_SUBSAMPLE_ON
                                                          : VIPS_FOREIGN_SUBSAMPLE_AUTO));
    } else if (kind == "rgba") {
      // Adds a constant fourth band of 255, an opaque alpha.
      Grain(width, height).bandjoin_const({255}).pngsave(path);
    } else if (kind == "png16") {
      vips::VImage::black(width, height, vips::VImage::option()->set("bands", 4))
          .cast(VIPS_FORMAT_USHORT)
          .pngsave(path, vips::VImage::option()->set("interlace", true));
    } else if (kind == "png") {
      Grain(width, height).pngsave(path);
    } else {
      return 1;
    }
  } catch (const vips::VError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

// The clock covers only the second AddLoginHistory call; entering the sandbox and the warm-up come
// before it. A refused picture still returns 0, so callers can tell a refusal from a run that
// failed.
int Upload(const char* state, const char* file, const char* warmUp) {
  Status entered = EnterSandbox(state);
  if (!entered.ok()) {
    std::fprintf(stderr, "%s\n", entered.message().c_str());
    return 1;
  }
  char stored[4096] = {};
  char thumb[4096] = {};
  if (warmUp != nullptr &&
      !ImageSelectorUtils::AddLoginHistory("background", warmUp, ".jpg", stored, thumb,
                                           sizeof stored, sizeof thumb)) {
    return 1;
  }
  // The extension keeps its dot: "photo.jpg" gives ".jpg".
  const char* dot = std::strrchr(file, '.');
  const auto start = Clock::now();
  const int added = ImageSelectorUtils::AddLoginHistory(
      "background", file, dot != nullptr ? dot : "", stored, thumb, sizeof stored, sizeof thumb);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.1f %d\n", ms, added ? 1 : 0);
  return 0;
}

bool RunChild(const std::vector<std::string>& args, Run* run, std::string* output,
              unsigned long long addressSpaceBytes) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  // Taken before fork, so wallMs includes starting the process as well as its work.
  const auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // Limits survive execv, so the cap holds from the program's first allocation.
    if (addressSpaceBytes != 0) {
      struct rlimit limit {
        addressSpaceBytes, addressSpaceBytes
      };
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the parent then sees exit code 127. _exit skips the exit
    // handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // While the parent holds a write end, the read loop below would never see end of file. Reading
  // comes before waiting because a child that fills the pipe blocks until someone drains it.
  close(pipeFds[1]);
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this child, where getrusage would give the maximum over all
  // children waited for so far.
  if (wait4(child, &status, 0, &usage) != child) return false;
  run->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run->peakKb = usage.ru_maxrss;
  // An exit with 1 gives 1, a kill by signal 9 gives -9.
  run->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return true;
}

bool RunSelf(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv = {Self()};
  argv.insert(argv.end(), args.begin(), args.end());
  Run run;
  std::string ignored;
  return RunChild(argv, &run, output != nullptr ? output : &ignored) && run.exitCode == 0;
}

// Takes a copy, so the caller's order is kept. An even count yields the upper middle value: {1, 2,
// 3, 4} gives 3. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
