// A shared library that is no module: it exports no GetAPITable.
extern "C" int NotATable() { return 0; }
