// The logged-in address table: how many logged-in connections each peer
// IPv4 address has. The first login from an address counts the logged-in
// user count up and the close of its last one counts it down, so a user with
// several connections is one user.
//
// One lock guards the table; every function holds it for one lookup and the
// update that goes with it, and takes no other lock meanwhile.
#pragma once

#include <cstdint>

namespace tvserver {

// True while the address has at least one logged-in connection.
bool addressLoggedIn(uint32_t Address);
// Counts a login from the address; returns its new count (1 for the first).
int addLoggedInConnection(uint32_t Address);
// Counts a logged-in connection of the address off; true when it was the
// last one (the entry is gone).
bool removeLoggedInConnection(uint32_t Address);

} // namespace tvserver
