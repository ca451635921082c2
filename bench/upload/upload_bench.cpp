// Times an upload of a large photo into the login background history (check,
// store, thumbnail) against the vipsthumbnail command making the same thumbnail
// of the same file, each in a fresh process, and reports wall time and peak
// memory; with --peak-memory, measures uploads of image bombs instead
// (peak_memory.h).
#include "bench_runs.h"
#include "peak_memory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// One timed upload or command: true when it ran and, for an upload, stored the photo.
bool Timed(const std::vector<std::string>& args, Run* run, std::string* output) {
  if (!RunChild(args, run, output) || run->exitCode != 0) return false;
  return args[1] != kUploadFlag || output->find(" 1") != std::string::npos;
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
  if (!RunSelf({kMakeFlag, "photo", photo, std::to_string(kWidth), std::to_string(kHeight)}) ||
      !RunSelf({kMakeFlag, "photo", small, "64", "48"})) {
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
    bool ok = Timed({self, kUploadFlag, dir + "/cold" + name, photo}, &run, &coldOutput);
    if (ok && round > 0) cold.Add(run, coldOutput);
    ok = ok && Timed({self, kUploadFlag, dir + "/warm" + name, photo, small}, &run, &warmOutput);
    if (ok && round > 0) warm.Add(run, warmOutput);
    ok = ok && Timed({"/usr/bin/vipsthumbnail", photo, "-s", "320", "-o",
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

// upload_bench [RUNS]: the upload's time against the command's;
// upload_bench --peak-memory [RUNS]: peak memory of uploads of image bombs and
// of the largest images the default pixel limit lets in.
int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], kMakeFlag) == 0) {
    return MakePicture(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], kUploadFlag) == 0) {
    return Upload(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  const bool memory = argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0;
  const char* runsArg = argc > (memory ? 2 : 1) ? argv[memory ? 2 : 1] : nullptr;
  const int runs = runsArg != nullptr ? std::max(1, std::atoi(runsArg)) : (memory ? 3 : 7);
  return memory ? ComparePeakMemory(runs) : Compare(runs);
}
