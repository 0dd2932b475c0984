// Builds without the table database: query answers cannot be loaded and mark their query
// failed.
#include "TargetRuntime.h"

errorcode_t ps_tables_open() { return 0; }
void ps_tables_close() {}
errorcode_t ps_tables_load_answer(const char*, const char*, PostScript::GenericValueArray&) { return 0x450001BF; }
