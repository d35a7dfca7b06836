#pragma once
// The program keeps its run in process-wide state; a fuzz target runs it
// many times in one process.

namespace fuzz {

// The run state as a fresh process has it: flags, names, buffers, the chip
// found, the area maps, the start-up findings, the DMI lists and the
// decoder. Closes a ROM file a run left open.
void program_new_run();

}  // namespace fuzz
