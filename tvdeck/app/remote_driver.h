// The infrared remote driver the viewer starts beside itself: the program
// whose path stands in the suite's "IrremotePath". The value is the
// program's path and nothing more, so a path with blanks names one program
// and never splits into another program and its arguments.
#pragma once

namespace tvdeck {

// Starts the driver in a process group of its own and lets it run; false
// when no driver is set up or it cannot be started.
bool startRemoteDriver();

} // namespace tvdeck
