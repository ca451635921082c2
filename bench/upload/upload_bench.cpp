// Times an upload of a large photo into the login background history (check,
// store, thumbnail) against the vipsthumbnail command making the same thumbnail
// of the same file, each in a fresh process, and reports wall time and peak memory.
#include "image_selector.h"
#include "sandbox.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr const char* kMakeFlag = "--make-photo";
constexpr const char* kUploadFlag = "--upload";

using Clock = std::chrono::steady_clock;

// Something like a photo: smooth gradients with grain, so the JPEG decoder has
// real work and the file a realistic size.
int MakePhoto(const char* path, int width, int height) {
  if (VIPS_INIT("upload_bench") != 0) return 1;
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage x = xy[0];
  vips::VImage y = xy[1];
  vips::VImage grain =
      vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 12.0));
  vips::VImage red = x * (200.0 / width) + grain;
  vips::VImage green = y * (180.0 / height) + grain;
  vips::VImage blue = (x + y) * (150.0 / (width + height)) + 60 + grain;
  red.bandjoin({green, blue})
      .cast(VIPS_FORMAT_UCHAR)
      .jpegsave(path, vips::VImage::option()->set("Q", 90));
  return 0;
}

// Stores `photo` in the login background history in a private view on
// `state`, and prints how long the call took. With `warmUp`, an image is added
// first, so that the timed call is that of a worker which has served one
// already (libvips started).
int Upload(const char* state, const char* photo, const char* warmUp) {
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
  const auto start = Clock::now();
  const int added = ImageSelectorUtils::AddLoginHistory("background", photo, ".jpg", stored, thumb,
                                                        sizeof stored, sizeof thumb);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.1f\n", ms);
  return added ? 0 : 1;
}

struct Run {
  double wallMs = 0;
  long peakKb = 0;
};

// Starts `argv` in a new process with its standard output in `output`, and
// waits for it.
bool RunChild(const std::vector<std::string>& args, Run* run, std::string* output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return false;
  run->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run->peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Self() {
  char path[4096] = {};
  ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<size_t>(size)) : "";
}

struct Series {
  std::vector<double> wallMs;
  std::vector<double> callMs;
  long peakKb = 0;

  void Add(const Run& run, const std::string& output) {
    wallMs.push_back(run.wallMs);
    callMs.push_back(std::atof(output.c_str()));
    peakKb = std::max(peakKb, run.peakKb);
  }
};

int Compare(int runs) {
  char folder[] = "/tmp/vexo-upload-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const std::string photo = dir + "/photo.jpg";
  const std::string small = dir + "/small.jpg";
  const std::string self = Self();
  Run made;
  std::string ignored;
  if (!RunChild({self, kMakeFlag, photo, std::to_string(kWidth), std::to_string(kHeight)}, &made,
                &ignored) ||
      !RunChild({self, kMakeFlag, small, "64", "48"}, &made, &ignored)) {
    std::fprintf(stderr, "cannot make the photos in %s\n", dir.c_str());
    return 1;
  }
  struct stat info {};
  stat(photo.c_str(), &info);

  Series cold, warm, command;
  // The first round warms the page cache and is not counted.
  for (int round = 0; round <= runs; ++round) {
    const std::string name = std::to_string(round);
    Run run;
    std::string coldOutput, warmOutput, commandOutput;
    bool ok = RunChild({self, kUploadFlag, dir + "/cold" + name, photo}, &run, &coldOutput);
    if (ok && round > 0) cold.Add(run, coldOutput);
    ok = ok && RunChild({self, kUploadFlag, dir + "/warm" + name, photo, small}, &run, &warmOutput);
    if (ok && round > 0) warm.Add(run, warmOutput);
    ok = ok && RunChild({"/usr/bin/vipsthumbnail", photo, "-s", "320", "-o",
                         dir + "/command" + name + ".jpg"},
                        &run, &commandOutput);
    if (ok && round > 0) command.Add(run, "0");
    if (!ok) {
      std::fprintf(stderr, "a run failed; its files are in %s\n", dir.c_str());
      return 1;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());

  const double commandMs = Median(command.wallMs);
  const double coldMs = Median(cold.wallMs);
  const double warmMs = Median(warm.callMs);
  std::printf("photo: %dx%d JPEG, %.1f MB; %d runs of each, medians; peak memory the largest\n\n",
              kWidth, kHeight, info.st_size / 1e6, runs);
  std::printf("| | time | peak memory | time / command's | memory / command's |\n");
  std::printf("|---|---|---|---|---|\n");
  std::printf(
      "| `vipsthumbnail photo.jpg -s 320 -o out.jpg`, whole process | %.0f ms | %.1f MB | 1 | 1 "
      "|\n",
      commandMs, command.peakKb / 1024.0);
  std::printf(
      "| upload in a new process (start, sandbox, AddLoginHistory) | %.0f ms | %.1f MB | %.2f | "
      "%.2f |\n",
      coldMs, cold.peakKb / 1024.0, coldMs / commandMs,
      static_cast<double>(cold.peakKb) / command.peakKb);
  std::printf("| of it, the AddLoginHistory call (libvips started in it) | %.0f ms | | %.2f | |\n",
              Median(cold.callMs), Median(cold.callMs) / commandMs);
  std::printf(
      "| upload in a worker that has served one (the call alone) | %.0f ms | %.1f MB | %.2f | %.2f "
      "|\n",
      warmMs, warm.peakKb / 1024.0, warmMs / commandMs,
      static_cast<double>(warm.peakKb) / command.peakKb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kMakeFlag) == 0) {
    return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], kUploadFlag) == 0) {
    return Upload(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return Compare(runs);
}
