// A module whose second table row lacks the field that BROKEN_FIELD names
// (0 API name, 1 method name, 2 handler); the loader must refuse it.
#include "api_table.h"

namespace {
void Handler(VEXO::APIRequest*, VEXO::APIResponse*) {}
}  // namespace

extern "C" {

const APITableEntry kTable[] = {
    {"Test.Broken", 1, "fine", Handler},
    {BROKEN_FIELD == 0 ? nullptr : "Test.Broken", 1, BROKEN_FIELD == 1 ? nullptr : "broken",
     BROKEN_FIELD == 2 ? nullptr : Handler},
    {nullptr, 0, nullptr, nullptr},
};

const APITableEntry* GetAPITable() { return kTable; }
}
