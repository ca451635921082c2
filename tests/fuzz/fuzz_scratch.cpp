// Scratch folders and the private view for harnesses.
#include "fuzz_scratch.h"

#include "fuzz_harness.h"
#include "base/remove_tree.h"
#include "state/sandbox.h"
#include "scratch_folder.h"

#include <dirent.h>

#include <fstream>
#include <iterator>

namespace {

// Gives the process one scratch folder, whose path stays in gScratch so that the exit handler can
// remove it; the sandbox's state goes inside the same folder.
std::string gScratch;

void CleanUp() {
  // The sandbox is left first because its state lies in the tree removed next.
  if (InSandbox()) LeaveSandbox();
  RemoveTree(gScratch);
}

}  // namespace

std::string MakeFuzzScratch(const std::string& prefix) {
  FUZZ_CHECK(gScratch.empty(), "one scratch folder a process");
  gScratch = MakeScratchFolder(prefix);
  FUZZ_CHECK(!gScratch.empty(), "cannot make a scratch folder for %s", prefix.c_str());
  // Registered only once gScratch names a folder, so CleanUp never gets an empty path; an abort
  // skips it.
  std::atexit(CleanUp);
  return gScratch;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t FilesIn(const std::string& dir) {
  size_t count = 0;
  DIR* folder = opendir(dir.c_str());
  // A folder that did not open ends the loop at once, leaving the count 0.
  while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
    if (entry->d_name[0] != '.') ++count;
  }
  if (folder != nullptr) closedir(folder);
  return count;
}

std::string EnterFuzzSandbox(const std::string& prefix) {
  std::string scratch = MakeFuzzScratch(prefix);
  Status entered = EnterSandbox(scratch + "/state");
  FUZZ_CHECK(entered.ok(), "%s", entered.message().c_str());
  return scratch;
}
