// Loading modules and finding the entry point of an API method in their tables.
#pragma once

#include "status.h"

#include "api_table.h"

#include <string>
#include <vector>

class ModuleSet {
 public:
  enum class Lookup { kFound, kNoApi, kNoVersion, kNoMethod };

  // Loads every *.so file of `dir` and checks each table: it is reachable through
  // GetAPITable, ends with an all-zero row within a sane number of rows, and every
  // row before that has an API name, a method name and a handler.
  Status LoadDir(const std::string& dir);
  // Loads one module file, checked the same way.
  Status LoadFile(const std::string& path);

  // The handler of `api`, `version`, `method` (names compared exactly), or why
  // there is none. `handler` is only written when the result is kFound.
  Lookup Find(const std::string& api, int version, const std::string& method,
              APIHandler* handler) const;

 private:
  struct Row {
    std::string api;
    int version;
    std::string method;
    APIHandler handler;
  };
  std::vector<Row> rows_;
};

// The module folder the host was built with.
std::string DefaultModuleDir();
