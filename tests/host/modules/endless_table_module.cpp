// A module whose table has more valid rows than the loader reads and no end row
// among them; the loader must stop and refuse it.
#include "api_table.h"

#include <array>

namespace {

void Handler(VEXO::APIRequest*, VEXO::APIResponse*) {}

constexpr std::array<APITableEntry, 1100> MakeRows() {
  std::array<APITableEntry, 1100> rows{};
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i] = APITableEntry{"Test.Endless", static_cast<int32_t>(i + 1), "get", Handler};
  }
  return rows;
}

constexpr std::array<APITableEntry, 1100> kRows = MakeRows();

}  // namespace

extern "C" const APITableEntry* GetAPITable() { return kRows.data(); }
