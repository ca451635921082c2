// What every harness defines and uses. A harness is a file with
// LLVMFuzzerTestOneInput (and, when it needs set-up, LLVMFuzzerInitialize),
// linked either with libFuzzer or with the replay driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
// Runs one input. Returns 0; a broken property aborts the process.
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional set-up, called once before the first input.
__attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
}

// Stops the process when `condition` is false. Aborting is what both libFuzzer
// and the replay test take for a failure, and it keeps the input that did it.
#define FUZZ_CHECK(condition, ...)                                           \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::fprintf(stderr, "%s:%d: property broken: %s\n  ", __FILE__, __LINE__, \
                   #condition);                                              \
      std::fprintf(stderr, __VA_ARGS__);                                     \
      std::fprintf(stderr, "\n");                                            \
      std::abort();                                                          \
    }                                                                        \
  } while (0)
