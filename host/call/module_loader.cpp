// Loads module files and checks their tables before anything is served from them:
// a table the host cannot walk safely is refused with the file and row named.
#include "call/module_loader.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>

namespace {

using GetTableFunction = const APITableEntry* (*)();

// All four fields must be empty. A row with only some of them missing is not taken for the end, so
// LoadFile goes on to check it and can refuse it by number.
bool IsEndRow(const APITableEntry& row) {
  return row.apiName == nullptr && row.version == 0 && row.methodName == nullptr &&
         row.handler == nullptr;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string DlError() {
  // dlerror returns null when no error is pending, and a std::string must not be built from null.
  const char* message = dlerror();
  return message != nullptr ? message : "unknown dynamic loader error";
}

}  // namespace

Status ModuleSet::LoadDir(const std::string& dir) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) {
    return Status::Error("cannot open the module folder " + dir +
                         ": build the module first, or pass --modules DIR");
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (EndsWith(name, ".so")) names.push_back(name);
  }
  closedir(stream);
  if (names.empty()) {
    return Status::Error("no module (*.so) in " + dir + ": build the module first");
  }
  // readdir gives names in no set order; sorting makes the load order, and so which of two
  // clashing modules is refused, the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Status status = LoadFile(dir + "/" + name);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status ModuleSet::LoadFile(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a call, and
  // RTLD_LOCAL keeps one module's symbols from resolving another's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Status::Error("cannot load module " + path + ": " + DlError());
  auto refuse = [&](const std::string& why) {
    dlclose(handle);
    return Status::Error("module " + path + " refused: " + why);
  };
  auto getTable = reinterpret_cast<GetTableFunction>(dlsym(handle, "GetAPITable"));
  if (getTable == nullptr) return refuse("it exports no GetAPITable");
  const APITableEntry* table = getTable();
  if (table == nullptr) return refuse("GetAPITable returned no table");

  std::vector<Row> rows;
  for (int i = 0;; ++i) {
    // Tested before table[i] is read, so with a limit of 1024 the end row may be at index 1023 at
    // the latest.
    if (i == kMaxRows) {
      return refuse("its table has no end row within " + std::to_string(kMaxRows) + " rows");
    }
    const APITableEntry& entry = table[i];
    if (IsEndRow(entry)) break;
    std::string where = "row " + std::to_string(i + 1) + " of its table ";
    if (entry.apiName == nullptr) return refuse(where + "has no API name");
    if (entry.methodName == nullptr) return refuse(where + "has no method name");
    if (entry.handler == nullptr) return refuse(where + "has no handler");
    // The names are copied into strings, but the handler still points into the module, which is
    // why a loaded file is not closed on success.
    Row row{entry.apiName, entry.version, entry.methodName, entry.handler};
    APIHandler existing = nullptr;
    bool repeated = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
      return r.api == row.api && r.version == row.version && r.method == row.method;
    });
    // Both checks are needed: rows holds this file's rows so far, while Find sees only those of
    // modules loaded earlier.
    if (repeated || Find(row.api, row.version, row.method, &existing) == Lookup::kFound) {
      return refuse(where + "repeats " + row.api + " " + std::to_string(row.version) + " " +
                    row.method);
    }
    rows.push_back(row);
  }
  // Rows are added only once the whole table has passed, so a refused file leaves no handler
  // pointing into a closed module.
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  return Status::Ok();
}

ModuleSet::Lookup ModuleSet::Find(const std::string& api, int version, const std::string& method,
                                  APIHandler* handler) const {
  bool apiSeen = false;
  bool versionSeen = false;
  for (const Row& row : rows_) {
    if (row.api != api) continue;
    apiSeen = true;
    if (row.version != version) continue;
    versionSeen = true;
    if (row.method == method) {
      *handler = row.handler;
      return Lookup::kFound;
    }
  }
  // The flags tell how far the match got: with only version 1 of an API loaded, asking for version
  // 2 gives kNoVersion, and an unknown method of version 1 gives kNoMethod.
  if (!apiSeen) return Lookup::kNoApi;
  return versionSeen ? Lookup::kNoMethod : Lookup::kNoVersion;
}

const char* LookupFailure(ModuleSet::Lookup lookup) {
  switch (lookup) {
    case ModuleSet::Lookup::kNoApi: return "no such API";
    case ModuleSet::Lookup::kNoVersion: return "no such version";
    default: return "no such method";
  }
}

std::string DefaultModuleDir() { return VEXO_MODULE_DIR; }
