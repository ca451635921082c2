// The main() of a harness built without libFuzzer: every file of the folders on
// the command line is fed once to LLVMFuzzerTestOneInput, so that the seeds and
// every input that ever failed are replayed as an ordinary test. A harness
// reports a broken property by aborting, as it does under the fuzzer.
#include "fuzz_harness.h"
#include "fuzz_scratch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The regular files of `folder`, sorted, without names starting with ".". A
// missing folder has none: a harness's regressions folder appears with its
// first find.
std::vector<std::string> InputsOf(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) paths.push_back(path);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::string& path : InputsOf(argv[i])) {
      // Named before it runs, so that the input of a crash is the last one shown.
      std::fprintf(stderr, "replaying %s\n", path.c_str());
      const std::string bytes = ReadFileBytes(path);
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", replayed);
  // No input at all means the folders are wrong, not that all is well.
  return replayed > 0 ? 0 : 1;
}
