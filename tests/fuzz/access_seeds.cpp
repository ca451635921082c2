// Writes the seeds of the access harness into the folder it is given: one for
// each case of the front ends' access table (tests/support/access_cases.h),
// sent as the table's senders send it, so that the fuzzer starts from every
// rule, allowed and refused, and every field sent as a file.
#include "access_cases.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int count = 0;
  ForEachAccessCase([&](const AccessCall& call, int, int) {
    bool withFile = false;
    std::string fields;
    for (const AccessField& field : call.fields) {
      fields += (field.file ? "@" : "") + field.name + "=" + field.value + "\n";
      withFile = withFile || field.file;
    }
    bool change = withFile || (call.method != "get" && call.method != "list");
    std::string caller = call.user.empty() ? "anonymous" : call.user == "admin" ? "admin" : "user";
    char name[32];
    std::snprintf(name, sizeof name, "/table-%03d", ++count);
    std::ofstream(argv[1] + std::string(name), std::ios::binary)
        << caller << (change ? " post proven" : "") << "\napi=" << call.api
        << "\nversion=1\nmethod=" << call.method << "\n" << fields;
  });
  return 0;
}
