/*
 * Holds the process's one machine. install_machine replaces it and destroys any earlier one, and
 * machine() faults until a machine is installed.
 */
#include "board/machine.h"

#include "board/board_files.h"

namespace board {

namespace {
std::unique_ptr<Machine> attached;
}

Machine& machine() {
    if (!attached) {
        fault("the machine was used before the process attached to its board");
    }
    return *attached;
}

void install_machine(std::unique_ptr<Machine> machine) { attached = std::move(machine); }

}  // namespace board
