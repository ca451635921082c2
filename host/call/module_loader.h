// Loading modules and finding the entry point of an API method in their tables.
#pragma once

#include "base/status.h"

#include "api_table.h"

#include <string>
#include <vector>

class ModuleSet {
 public:
  enum class Lookup { kFound, kNoApi, kNoVersion, kNoMethod };

  // The most rows a table may have before its end row; a table that does not end
  // within them is refused rather than read on into unknown memory.
  static constexpr int kMaxRows = 1024;

  // Loads every *.so file of `dir`, in name order, and checks each table as
  // LoadFile does. Stops at the first file that fails; the modules loaded before
  // it stay loaded. A folder without any *.so file is an error.
  Status LoadDir(const std::string& dir);
  // Loads one module file (dlopen with RTLD_NOW | RTLD_LOCAL) and checks its
  // table: it is reachable through GetAPITable, ends with an all-zero row within
  // kMaxRows rows, every row before that has an API name, a method name and a
  // handler, and no row repeats an API, version and method already loaded. On
  // failure nothing of the file is kept and the message names the file and row.
  // Modules stay loaded for the life of the process: their handlers are called
  // through plain pointers.
  Status LoadFile(const std::string& path);

  // The handler of `api`, `version`, `method` (names compared exactly), or why
  // there is none. `handler` is only written when the result is kFound.
  Lookup Find(const std::string& api, int version, const std::string& method,
              APIHandler* handler) const;

  // The number of method rows loaded.
  size_t size() const { return rows_.size(); }

 private:
  struct Row {
    std::string api;
    int version;
    std::string method;
    APIHandler handler;
  };
  std::vector<Row> rows_;
};

// Why Find found no handler, for the client: "no such API", "no such version"
// or "no such method". Only for a lookup that is not kFound.
const char* LookupFailure(ModuleSet::Lookup lookup);

// The module folder the host was built with.
std::string DefaultModuleDir();
