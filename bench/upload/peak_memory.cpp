// The upload's peak memory on files that declare far more pixels than they
// hold, side by side with libvips decoding the same file without the library's
// checks (as the library did before it had them), and on the largest images of
// each costly kind that the default pixel limit lets in.
#include "peak_memory.h"

#include "bench_runs.h"
#include "image_bytes.h"
#include "read_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// libvips alone may ask for gigabytes; capped, its allocation fails and
// the process stops instead of taking the machine.
constexpr unsigned long long kCommandAddressSpace = 4ULL << 30;

// `what` is the row's label in the printed table; `file` is joined to the folder when the runs
// start.
struct Subject {
  std::string what;
  std::string file;  // in the benchmark's folder
};

// Empty bytes count as a failure, so input that could not be built stops MakeSubjects instead of
// being measured as an empty file.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return !bytes.empty() && out.good();
}

// The files, made in `dir`; empty when one cannot be made.
std::vector<Subject> MakeSubjects(const std::string& dir) {
  // Both small pictures supply the bytes for a bomb below; the JPEG is also the reference subject.
  const std::string smallJpeg = dir + "/small.jpg";
  const std::string smallPng = dir + "/small.png";
  // Each row is KIND PATH WIDTH HEIGHT, the order main expects after kMakeFlag. 8192x8192 and
  // 1048576x64 are both 67,108,864 pixels, so the two RGBA files differ in row length, not in
  // pixel count.
  const std::vector<std::vector<std::string>> pictures = {
      {"photo", smallJpeg, "64", "48"},
      {"png", smallPng, "64", "48"},
      {"photo", dir + "/photo50.jpg", "8688", "5792"},
      {"progressive420", dir + "/progressive50.jpg", "8688", "5792"},
      {"progressive", dir + "/progressive64.jpg", "8192", "8192"},
      {"png16", dir + "/interlaced64.png", "8192", "8192"},
      {"rgba", dir + "/rgba64.png", "8192", "8192"},
      {"rgba", dir + "/rgba-wide.png", "1048576", "64"},
  };
  for (const std::vector<std::string>& picture : pictures) {
    // Each picture is made by a separate run of this binary, which keeps libvips and its buffers
    // out of the measuring process.
    std::vector<std::string> args = {kMakeFlag};
    args.insert(args.end(), picture.begin(), picture.end());
    if (!RunSelf(args)) return {};
  }
  // The sizes passed here are far beyond the data: 100000x100000 in three 8-bit bands would decode
  // to 30 GB, from a file made out of a 64x48 picture. The chain stops at the first file that
  // fails.
  const bool written = Write(dir + "/bomb.gif", GifBytes(1, 1, {{0, 0, 32792, 65296}})) &&
                       Write(dir + "/bomb.png", WithPngSize(ReadFile(smallPng), 100000, 100000)) &&
                       Write(dir + "/bomb.jpg", WithJpegSize(ReadFile(smallJpeg), 65000, 65000)) &&
                       Write(dir + "/bomb.bmp", RunLengthBmpBytes(10000, 10000)) &&
                       Write(dir + "/rle64.bmp", RunLengthBmpBytes(8192, 8192)) &&
                       Write(dir + "/rle8.bmp", RunLengthBmpBytes(2896, 2896));
  if (!written) return {};
  // The reference must stay first, because ComparePeakMemory divides every peak by that of entry
  // 0. The file names must match those written above.
  return {
      {"reference: a 64x48 JPEG", "small.jpg"},
      {"GIF, 1x1 screen, one 32792x65296 frame (35 bytes)", "bomb.gif"},
      {"PNG declaring 100000x100000", "bomb.png"},
      {"JPEG declaring 65000x65000", "bomb.jpg"},
      {"run-length BMP of 10000x10000", "bomb.bmp"},
      {"JPEG photo 8688x5792 (50.3 MP), quality 90 (4:4:4)", "photo50.jpg"},
      {"progressive JPEG photo 8688x5792 (50.3 MP), quality 90 (4:2:0)", "progressive50.jpg"},
      {"progressive JPEG 8192x8192, quality 90 (4:4:4)", "progressive64.jpg"},
      {"interlaced 16-bit RGBA PNG 8192x8192", "interlaced64.png"},
      {"RGBA PNG 8192x8192", "rgba64.png"},
      {"RGBA PNG 1048576x64", "rgba-wide.png"},
      {"run-length BMP 2896x2896", "rle8.bmp"},
      {"run-length BMP 8192x8192", "rle64.bmp"},
  };
}

// Collects the runs of one subject with one tool; the vectors of these run parallel to the
// subjects.
struct Measure {
  std::vector<double> wallMs;
  long peakKb = 0;
  std::string outcome;
};

// RunChild stores signals as negative codes, so -6 reads "killed by signal 6". Any positive code
// counts as a refusal.
std::string CommandOutcome(const Run& run) {
  if (run.exitCode == 0) return "decoded";
  if (run.exitCode < 0) return "killed by signal " + std::to_string(-run.exitCode);
  return "refused";
}

// Times are kept for the median and the peak is the largest seen, while the outcome is simply that
// of the latest run.
void Add(Measure* measure, const Run& run, const std::string& outcome) {
  measure->wallMs.push_back(run.wallMs);
  measure->peakKb = std::max(measure->peakKb, run.peakKb);
  measure->outcome = outcome;
}

}  // namespace

// `runs` must be at least 1, or Median would get empty lists; main clamps it.
int ComparePeakMemory(int runs) {
  // mkdtemp fills in the X's in place, so this has to be a writable array.
  char folder[] = "/tmp/vexo-upload-memory-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const std::vector<Subject> subjects = MakeSubjects(dir);
  if (subjects.empty()) {
    std::fprintf(stderr, "cannot make the files in %s\n", dir.c_str());
    return 1;
  }
  std::vector<Measure> uploads(subjects.size());
  std::vector<Measure> commands(subjects.size());
  int round = 0;
  // Runs are the outer loop, which spreads the repeats of one file over the whole benchmark rather
  // than timing them back to back.
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < subjects.size(); ++i) {
      const std::string file = dir + "/" + subjects[i].file;
      // Counts across runs and subjects, so every upload gets its own state folder: 13 subjects
      // and 3 runs use state1 to state39.
      const std::string name = std::to_string(++round);
      Run upload;
      std::string output;
      // A refused picture exits with 0, so a nonzero code means the upload itself did not
      // complete, and the benchmark stops.
      if (!RunChild({Self(), kUploadFlag, dir + "/state" + name, file}, &upload, &output) ||
          upload.exitCode != 0) {
        std::fprintf(stderr, "the upload of %s failed to run\n", file.c_str());
        return 1;
      }
      // The child prints the time, a space and the flag: "12.3 1" contains " 1", "12.3 0" does
      // not. The time comes first with no space before it, so its digits cannot match.
      Add(&uploads[i], upload, output.find(" 1") != std::string::npos ? "stored" : "refused");
      Run command;
      std::string ignored;
      // Here a nonzero exit or a kill is a result to record, so only a false from RunChild ends
      // the benchmark. The address space cap applies to this command alone, not to the upload.
      if (!RunChild({"/usr/bin/vips", "thumbnail", file, dir + "/out" + name + ".jpg", "320",
                     "--fail-on", "error", "--vips-concurrency", "1"},
                    &command, &ignored, kCommandAddressSpace)) {
        return 1;
      }
      Add(&commands[i], command, CommandOutcome(command));
    }
  }
  // Reached only after every run; the earlier returns leave the folder in place.
  std::system(("rm -rf '" + dir + "'").c_str());

  // A subject peaking at 60 MB against a reference of 40 MB shows 1.50; the reference's own row
  // shows 1.00.
  const double referenceKb = static_cast<double>(uploads[0].peakKb);
  std::printf("%d runs of each, each a fresh process; peak memory the largest, time the median\n\n",
              runs);
  std::printf(
      "| file | upload: outcome | peak | time | peak / reference's | `vips thumbnail` alone: "
      "outcome | peak | time |\n");
  std::printf("|---|---|---:|---:|---:|---|---:|---:|\n");
  for (size_t i = 0; i < subjects.size(); ++i) {
    std::printf("| %s | %s | %.1f MB | %.0f ms | %.2f | %s | %.1f MB | %.0f ms |\n",
                subjects[i].what.c_str(), uploads[i].outcome.c_str(), uploads[i].peakKb / 1024.0,
                Median(uploads[i].wallMs), uploads[i].peakKb / referenceKb,
                commands[i].outcome.c_str(), commands[i].peakKb / 1024.0,
                Median(commands[i].wallMs));
  }
  return 0;
}
