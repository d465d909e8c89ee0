// What tests may do to the COM family from outside it: make the per-thread
// start-up fail, so a program's way out of a failed start can be tried.
//
// The faults are a comma-separated list of call names. "CoInitialize" makes
// CoInitialize, CoInitializeEx and OleInitialize fail (OLE starts COM
// first); "OleInitialize" makes only OleInitialize fail. A failing call
// answers E_OUTOFMEMORY and leaves the thread uninitialised. A process reads
// its list from the environment variable TAVISK_COM_FAULT, so a test sets
// it for the programs it starts; a test in one process sets it here.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace tavisk::com {

// Replaces the list this process reads from TAVISK_COM_FAULT;
// clearStartupFaults goes back to what the variable says.
TAVISK_PLATFORM_API void setStartupFaults(const std::string &List);
TAVISK_PLATFORM_API void clearStartupFaults();

} // namespace tavisk::com
