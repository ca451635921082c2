// What the upload benchmarks share: the pictures they upload, an upload into
// the login background history in a private view, and runs of programs in
// fresh processes with their wall time and peak memory.
#pragma once

#include <string>
#include <vector>

// The flags of this same binary started as a child: `kMakeFlag KIND PATH WIDTH
// HEIGHT` writes a picture (kinds below), `kUploadFlag STATE FILE [WARMUP]`
// uploads FILE in a private view on STATE and prints the call's time in
// milliseconds and 1 when it was stored, 0 when refused.
constexpr const char* kMakeFlag = "--make";
constexpr const char* kUploadFlag = "--upload";

// Picture kinds: "photo", an RGB JPEG at quality 90 (4:4:4) of gradients with
// grain, so the decoder has real work and the file a realistic size;
// "progressive", the same as a progressive JPEG, and "progressive420" with its
// colours at half size, as cameras save them; "png16", a flat 16-bit RGBA
// interlaced PNG; "png", a plain PNG of the same grain, and "rgba" with alpha.
int MakePicture(const std::string& kind, const char* path, int width, int height);

// With `warmUp`, an image is added first, so that the timed call is that of a
// worker which has served one already (libvips started). 0 unless the view
// cannot be entered or the warm-up fails.
int Upload(const char* state, const char* file, const char* warmUp);

struct Run {
  double wallMs = 0;
  long peakKb = 0;
  int exitCode = 0;  // the signal's number, negative, when it was killed
};

// Starts `args` (a path and its arguments) in a new process with its standard
// output in `output`, and waits for it; `addressSpaceBytes`, when not 0, caps
// the child's address space. False when it could not be started.
bool RunChild(const std::vector<std::string>& args, Run* run, std::string* output,
              unsigned long long addressSpaceBytes = 0);

// The path of this binary.
std::string Self();

// Runs this binary with `args` after its own path; false unless it exits with 0.
bool RunSelf(const std::vector<std::string>& args, std::string* output = nullptr);

double Median(std::vector<double> values);
