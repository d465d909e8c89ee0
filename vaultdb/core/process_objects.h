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

// Closes everything the library keeps for the process, so that the next
// KavoDBInitialize makes it again in the machine root current then. Only
// for tests that switch machine roots within one process, with no client
// of the library in use on another thread.
void closeProcessObjectsForTests();

// Each keeper's part of it, beside what it keeps.
void closeTableLocksForTests();     // core/table_locks.cpp
void closeSessionObjectsForTests(); // core/db_session.cpp
void closeReserveObjectsForTests(); // reserve/reserve_objects.cpp, reserve/reserve_table.cpp
void closeReserveTableForTests();
void closeExtMediaObjectsForTests(); // extmedia/ext_media_table.cpp, ext_pending.cpp, ext_cache.cpp
void closeExtPendingForTests();
void forgetExtCacheDirectoryForTests();
void closeNetworkObjectsForTests(); // network/net_objects.cpp

} // namespace vaultdb
