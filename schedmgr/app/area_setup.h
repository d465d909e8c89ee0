// Before a new reservation can be made the channel table must exist; when
// it does not, the area setup program is started and waited for.
#pragma once

namespace schedmgr {

// 1 when "ChannelDB" names a file that exists.
int ChannelTableExists();
// Starts the registered area setup program (its path is the program and,
// quoted, its whole command line: never a shell); with Wait, waits until it
// has ended. 1 when it was started.
int RunAreaSetup(bool Wait);
// 0 when the table existed; else the program was run (or could not be
// started) and the answer is 1.
int EnsureChannelTable();

} // namespace schedmgr
