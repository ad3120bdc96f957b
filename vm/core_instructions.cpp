// Installs every core family's command table.
#include "vm/core_instructions.h"

#include "vm/core_families.h"

namespace vm {

// Runs each core family's registration in turn. Each one adds its own command table to the
// machine, as the DATA family adds codes 31 to 35.
void registerCoreInstructions(Machine &m) {
    registerFlowCommands(m);
    registerCallCommands(m);
    registerArithCommands(m);
    registerCompareCommands(m);
    registerStringCommands(m);
    registerArrayCommands(m);
    registerDataCommands(m);
    registerMathBuiltins(m);
    registerStringBuiltins(m);
    registerTimeBuiltins(m);
    registerConsoleCommands(m);
}

} // namespace vm
