// Runs a program of the build to its end, as a script or a user would, and
// collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `argv` (argv[0] a path) with `input` as its standard input, which is then
// a file and never a terminal, and the variables `environment` ("NAME=VALUE")
// added to this process's environment.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::vector<std::string>& environment = {});
