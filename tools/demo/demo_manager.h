// The demo's timer recording: the resident manager records a reservation.
#pragma once

#include "tools/setup/setup.h"

namespace tavisk::demo {

// Starts the manager (which starts the network server), reserves the first
// channel of the table from about 20 s ahead for 3 minutes, prints the
// recording states as they change, and stops the recording after 10 s with
// the manager's stop message; with Full it waits for the reservation's end
// instead. Prints the tape, its length and status; ends both programs.
// False after saying on standard error what failed.
bool recordByManager(const tavisk::setup::Installation &Where, bool Full);

} // namespace tavisk::demo
