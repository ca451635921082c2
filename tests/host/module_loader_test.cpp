// The theme module's table as the host reads it, and the loader's refusal of
// tables it cannot walk safely.
#include "call/module_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using Lookup = ModuleSet::Lookup;

// Holds no handler, since a row's handler is only checked for being present; the next test
// compares the two `get` handlers by address.
struct ExpectedRow {
  const char* api;
  int version;
  const char* method;
};

// The order counts, because the table is compared row by row, and the number of rows is also the
// size expected of a loaded ModuleSet.
const ExpectedRow kThemeRows[] = {
    {"VEXO.Core.Theme.Login", 1, "get"},
    {"VEXO.Core.Theme.Login", 1, "set"},
    {"VEXO.Core.Theme.Image", 1, "list"},
    {"VEXO.Core.Theme.Image", 1, "upload"},
    {"VEXO.Core.Theme.Image", 1, "get"},
};

using GetTable = const APITableEntry* (*)();

TEST(ThemeModuleTable, FiveMethodRowsInOrderThenTheEndRow) {
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not at a
  // later call. The handle stays open because the table and its strings live inside the library.
  void* handle = dlopen(THEME_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto getTable = reinterpret_cast<GetTable>(dlsym(handle, "GetAPITable"));
  ASSERT_NE(getTable, nullptr);
  const APITableEntry* table = getTable();
  EXPECT_EQ(table, getTable()) << "GetAPITable must give the same table every time";
  // dlsym gives the address of the exported array itself, so GetAPITable must return that array
  // and not a copy.
  EXPECT_EQ(static_cast<const void*>(table), dlsym(handle, "gTable"));

  size_t row = 0;
  for (const ExpectedRow& expected : kThemeRows) {
    // Rows are counted from 1, as in the loader's own messages.
    SCOPED_TRACE("row " + std::to_string(row + 1));
    // A null name here means that the table ended early. ASSERT stops the test before it compares
    // a null string or reads beyond the end row.
    ASSERT_NE(table[row].apiName, nullptr);
    ASSERT_NE(table[row].methodName, nullptr);
    EXPECT_STREQ(table[row].apiName, expected.api);
    EXPECT_EQ(table[row].version, expected.version);
    EXPECT_STREQ(table[row].methodName, expected.method);
    EXPECT_NE(table[row].handler, nullptr);
    ++row;
  }
  // `row` is now 5, the index of the sixth entry. All its fields must be empty, not just the API
  // name.
  EXPECT_EQ(table[row].apiName, nullptr);
  EXPECT_EQ(table[row].version, 0);
  EXPECT_EQ(table[row].methodName, nullptr);
  EXPECT_EQ(table[row].handler, nullptr);
}

TEST(ThemeModuleTable, LoaderTellsTheTwoGetMethodsApartByApi) {
  ModuleSet modules;
  Status status = modules.LoadFile(THEME_MODULE_PATH);
  ASSERT_TRUE(status.ok()) << status.message();
  // The end row is not counted, so five methods give a size of 5.
  EXPECT_EQ(modules.size(), std::size(kThemeRows));
  APIHandler loginGet = nullptr, imageGet = nullptr;
  ASSERT_EQ(modules.Find("VEXO.Core.Theme.Login", 1, "get", &loginGet), Lookup::kFound);
  ASSERT_EQ(modules.Find("VEXO.Core.Theme.Image", 1, "get", &imageGet), Lookup::kFound);
  // Opening a library that is already loaded gives the same copy again, so its addresses can be
  // compared with the handlers that ModuleSet found.
  void* handle = dlopen(THEME_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // dlsym knows C++ functions only by their mangled names, in which 12 is the length of
  // "GetConfig_v1". Renaming the function, its namespaces or its parameter types changes this
  // string.
  EXPECT_EQ(reinterpret_cast<void*>(loginGet),
            dlsym(handle, "_ZN4VEXO4Core5Theme12GetConfig_v1EPNS_10APIRequestEPNS_11APIResponseE"));
  EXPECT_EQ(reinterpret_cast<void*>(imageGet),
            dlsym(handle, "_ZN4VEXO4Core5Theme11GetImage_v1EPNS_10APIRequestEPNS_11APIResponseE"));
}

TEST(ThemeModuleTable, FindSaysWhyNothingMatches) {
  ModuleSet modules;
  Status status = modules.LoadFile(THEME_MODULE_PATH);
  ASSERT_TRUE(status.ok()) << status.message();
  // The answer names the first part that fails, in the order API, version, method. Letter case
  // matters. `list` exists, but under the Image API, so asking the Login API for it gives
  // kNoMethod.
  const struct {
    const char* api;
    int version;
    const char* method;
    Lookup expected;
  } cases[] = {
      {"VEXO.Core.Theme.Image", 1, "list", Lookup::kFound},
      {"VEXO.Core.Theme.Nothing", 1, "get", Lookup::kNoApi},
      {"vexo.core.theme.login", 1, "get", Lookup::kNoApi},
      {"VEXO.Core.Theme.Login", 2, "get", Lookup::kNoVersion},
      {"VEXO.Core.Theme.Login", 0, "get", Lookup::kNoVersion},
      {"VEXO.Core.Theme.Login", 1, "list", Lookup::kNoMethod},
      {"VEXO.Core.Theme.Login", 1, "GET", Lookup::kNoMethod},
      {"VEXO.Core.Theme.Login", 1, "", Lookup::kNoMethod},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that the check below also shows that a failed lookup leaves no
    // handler behind.
    APIHandler handler = nullptr;
    EXPECT_EQ(modules.Find(c.api, c.version, c.method, &handler), c.expected)
        << c.api << " " << c.version << " " << c.method;
    EXPECT_EQ(handler != nullptr, c.expected == Lookup::kFound) << c.api << " " << c.method;
  }
}

TEST(ThemeModuleTable, ExportsOnlyTheTableAndTheEntryPoints) {
  // -D lists the dynamic symbols, --defined-only drops those the module merely imports, and -C
  // turns mangled names back into C++ signatures.
  std::string command = std::string("nm -D --defined-only -C ") + THEME_MODULE_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "ADDRESS TYPE NAME": the name is everything after the second space.
    size_t first = text.find(' ');
    // A signature contains a space itself, between its two parameters, so only the first two
    // spaces separate fields. The test for npos matters because npos + 1 wraps to 0 and would
    // start the search again at the beginning.
    size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second != std::string::npos) exported.insert(text.substr(second + 1));
  }
  // A failing or missing nm gives a nonzero status here, so its empty list is not taken for the
  // module's exports.
  ASSERT_EQ(pclose(pipe), 0) << command;
  // Symbols that the linker may add on its own; erasing one that is not there does nothing.
  for (const char* linkerSymbol : {"_init", "_fini", "__bss_start", "_edata", "_end"}) {
    exported.erase(linkerSymbol);
  }
  const std::string args = "(VEXO::APIRequest*, VEXO::APIResponse*)";
  const std::set<std::string> expected = {
      "GetAPITable",
      "gTable",
      "VEXO::Core::Theme::GetConfig_v1" + args,
      "VEXO::Core::Theme::SetConfig_v1" + args,
      "VEXO::Core::Theme::ListImage_v1" + args,
      "VEXO::Core::Theme::UploadImage_v1" + args,
      "VEXO::Core::Theme::GetImage_v1" + args,
  };
  // Equal sets work in both directions: an export too many fails just as a missing one does.
  EXPECT_EQ(exported, expected);
}

TEST(ModuleLoader, RefusesTablesItCannotWalk) {
  // In the first three modules row 1 is valid and row 2 lacks one field, which must not be read as
  // an end row. The endless table has 1100 valid rows, more than the 1024 that the loader reads.
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"no_api_name_module.so", "row 2 of its table has no API name"},
      {"no_method_name_module.so", "row 2 of its table has no method name"},
      {"no_handler_module.so", "row 2 of its table has no handler"},
      {"endless_table_module.so", "no end row within 1024 rows"},
      {"tableless_module.so", "exports no GetAPITable"},
      {"null_table_module.so", "GetAPITable returned no table"},
  };
  for (const auto& c : cases) {
    ModuleSet modules;
    std::string path = std::string(REFUSED_MODULE_DIR) + "/" + c.file;
    Status status = modules.LoadFile(path);
    ASSERT_FALSE(status.ok()) << c.file;
    EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
    EXPECT_NE(status.message().find(c.why), std::string::npos) << status.message();
    // Row 1 of the broken tables was valid, so a size of 0 shows that a refusal drops the rows
    // before the bad one too.
    EXPECT_EQ(modules.size(), 0u) << c.file << ": nothing of a refused module is kept";
  }
}

TEST(ModuleLoader, LoadsAFolderAndRefusesAMethodLoadedTwice) {
  ModuleSet modules;
  Status status = modules.LoadDir(PROBE_MODULE_DIR);
  ASSERT_TRUE(status.ok()) << status.message();
  size_t loaded = modules.size();
  EXPECT_GT(loaded, 0u);
  APIHandler handler = nullptr;
  EXPECT_EQ(modules.Find("Test.Probe", 2, "echo", &handler), Lookup::kFound);

  // The same folder again repeats a method that is already held. The load must fail and leave the
  // set at its earlier size.
  status = modules.LoadDir(PROBE_MODULE_DIR);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("repeats Test.Probe 1 echo"), std::string::npos)
      << status.message();
  EXPECT_EQ(modules.size(), loaded);
}

TEST(ModuleLoader, SaysWhatIsMissing) {
  const struct {
    const char* path;
    const char* why;
  } cases[] = {
      {"/nonexistent-vexo-modules", "cannot open the module folder"},
      {REFUSED_MODULE_DIR "/../CMakeFiles", "no module (*.so) in"},
  };
  for (const auto& c : cases) {
    ModuleSet modules;
    Status status = modules.LoadDir(c.path);
    ASSERT_FALSE(status.ok()) << c.path;
    EXPECT_NE(status.message().find(c.why), std::string::npos) << status.message();
  }
  ModuleSet modules;
  Status status = modules.LoadFile("/nonexistent-vexo-modules/x.so");
  EXPECT_NE(status.message().find("cannot load module"), std::string::npos) << status.message();
}

}  // namespace
