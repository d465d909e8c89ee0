// Client registration: the client table shared by every process, the
// in-process client list read from it, the liveness test of a client window,
// the purge of dead entries and this process's chain of registrations.
//
// The client table is guarded across processes by the named mutex
// "Global\VAULTDBClient" (taken by the callers of add, remove and purge, and
// by every enumeration step), and the in-process list by one critical
// section. The list is not a cache: it is reread from the file at the start
// of every enumeration step, registration and removal.
#pragma once

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/kavo_records.h"

#include <vector>

namespace vaultdb {

// One window this process registered, with its view of the shared
// external-media table (opened by the set-up; empty until that exists).
struct KavoClientRegistration {
  HWND Window = nullptr;
  HANDLE Mapping = nullptr;
  void *View = nullptr;
};

// A copy of the in-process client list, read under its critical section.
std::vector<KavoClientRecord> clientListSnapshot();

// Reads the client table into a list without touching the in-process one; 0,
// or 10002 when the table cannot be opened. The poster walks such a copy.
DWORD readClientTable(std::vector<KavoClientRecord> &List);

// The liveness test against a given list (see _KavoIsClientWindow).
DWORD isClientWindowIn(const std::vector<KavoClientRecord> &List, HWND Window, int *Flag);

// Adds an entry for Window to this process's chain.
void addClientRegistration(HWND Window);
// True when this process registered no window (or closed them all).
bool clientRegistrationsEmpty();
// Unlinks Window's entry, unmaps its view and closes its mapping; false when
// the chain does not hold Window.
bool removeClientRegistration(HWND Window);

} // namespace vaultdb

// 0 when Type is 0 to 12, else 6001.
DWORD _KavoCheckClientType(HWND Window, DWORD Type);
// 0, or 6003 when the window no longer exists (its class name cannot be read).
DWORD _KavoCheckWindowExists(HWND Window);
// Flag 1 and 0 for a live registered client. 6003 (flag 0) when the window is
// gone; 6001 (flag 0) when its property "Vidmora 1.0" is not 1 or its record
// has a bad type; 0 and flag 0 when the in-process list (not reloaded) holds
// no record whose OwnerWindow is the window.
DWORD _KavoIsClientWindow(HWND Window, int *Flag);
// Copies the record whose ClientWindow is Window; the list is reloaded first
// only when it is empty. 65535 when there is none.
DWORD _KavoFindClient(HWND Window, KavoClientRecord *Record);
// Registers Window (the caller holds the client mutex): 6001, 6002 or the
// liveness test's error; 10002 or 10005 when the table cannot be written.
DWORD _KavoAddClient(HWND Window, HWND OwnerWindow, DWORD Type);
// Removes Window's record (the caller holds the client mutex): 6003 when it
// has none; 10002 or 10005 when the table cannot be written.
DWORD _KavoRemoveClient(HWND Window);
// Removes the records of dead windows of the caller's family, and the
// caller's own stale record (the caller holds the client mutex).
DWORD _KavoPurgeClientTable(HWND Window, DWORD Type);
void _KavoClearClientList();
// 0 with this process's entry for Window, or 11005.
DWORD _KavoFindClientRegistration(HWND Window, vaultdb::KavoClientRegistration *Entry);
// Without Header: reread the records into the in-process list (0, 10002). With
// Header (4096 bytes): read the header block instead (0, 10002, 7009).
DWORD _KavoLoadClientTable(HWND Window, char *Header);
// Without Header: write the list from byte 4096, blanking the lines after it.
// With Header: write the 4096-byte block at byte 0. 0, 10002 (cannot open; the
// file is never created here), 10005 (write failed).
DWORD _KavoWriteClientTable(HWND Window, const char *Header);
