// A module whose GetAPITable returns no table.
#include "api_table.h"

extern "C" const APITableEntry* GetAPITable() { return nullptr; }
