#pragma once
// The project's variable names for a host that exchanges the variables itself.
#include "display_osal/base_types.h"

class RuntimeContainer;

// When the container's external-variable flag is set and a variable-access handler is
// registered: hands the handler one text of every scope-3 variable name followed by a line
// feed. A failure to list the names is returned (the project must not start then).
errorcode_t monitor_transfer_variable_names(RuntimeContainer& container);
