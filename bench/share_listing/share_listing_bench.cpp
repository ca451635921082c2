// Time of the share browser's listing of one folder of N entries (four in
// five with an image's name, the rest text files), kept to its cap of 1000,
// beside a reference that reads the folder's names and nothing else: the
// floor of any listing. Runs on a state folder of its own, without a sandbox
// (the shares file is then read at STATE/etc/vexo/shares.conf).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shares/share_browser.h"
#include "state/share_store.h"

namespace {

std::string gState;

// The share "N" of the state, a folder of `count` entries, made once.
std::string ShareOf(int count) {
  const std::string name = "S" + std::to_string(count);
  const std::string folder = ShareFolderOf(gState, name);
  if (std::filesystem::exists(folder)) return name;
  Status status = AddShare(gState, name, {});
  if (!status.ok()) {
    fprintf(stderr, "%s\n", status.message().c_str());
    exit(1);
  }
  for (int i = 0; i < count; ++i) {
    char file[64];
    snprintf(file, sizeof file, i % 5 == 4 ? "/note-%06d.txt" : "/photo-%06d.jpg", (i * 7919) % count);
    close(open((folder + file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  return name;
}

void BM_ListShareFolder(benchmark::State& state) {
  const std::string path = "/" + ShareOf(static_cast<int>(state.range(0)));
  size_t listed = 0;
  for (auto _ : state) {
    Json::Value answer;
    if (!ListShareFolder(gState, "admin", path, &answer).ok()) state.SkipWithError("listing failed");
    listed = answer["images"].size() + answer["folders"].size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}

// Every name of the folder read into memory, nothing judged, nothing sorted.
void BM_ReadNamesReference(benchmark::State& state) {
  const std::string folder = ShareFolderOf(gState, ShareOf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    benchmark::DoNotOptimize(names.data());
  }
}

BENCHMARK(BM_ListShareFolder)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNamesReference)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/share-listing-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  gState = pattern;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gState);
  return 0;
}
