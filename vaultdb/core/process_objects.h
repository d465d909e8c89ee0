// What the library keeps open for the life of its process: the named mutexes
// of the tables and the reservations, the first-client marker, the shared
// tables' mappings, the network objects. A process works in one machine root
// all its life, so each is made once and never closed; the platform lets
// them go when the process ends.
//
// A test program that gives each case a machine root of its own, inside one
// process, must close them before a root goes away: a handle to a named
// object of one root means nothing in the next, and using it there reaches
// into the old root's object table after it is gone.
#pragma once

namespace vaultdb {

// Each keeper registers, when it first makes what it keeps, how to close it
// (and forget what it derived from the machine root).
void keepsProcessObjects(void (*Close)());

// Closes everything the keepers keep, the last registered first, so that the
// next KavoDBInitialize makes it again in the machine root current then.
// Only for tests that switch machine roots within one process, with no
// client of the library in use on another thread.
void closeProcessObjectsForTests();

} // namespace vaultdb
