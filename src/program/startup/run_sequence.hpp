// The program's entry point: the run sequence from the title line to the exit.
#pragma once

namespace startup {

// The program. Ends through the DOS terminate service, never by returning.
void glimsaMain();

// Puts every record of the program back to its initial value, as loading the program does.
void resetProgramState();

}  // namespace startup
