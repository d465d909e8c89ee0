/*
 * Keeps the named mappings of the pending records this process has made, in a map from tape ID to
 * handle and view under a mutex. Creating a record adds an entry, taking one moves it out to the
 * caller, and returning puts it back. What is still in the map is closed by a release or by the
 * registered closing routine, so a mapping has one owner at a time.
 */
#include "vaultdb/extmedia/ext_pending.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/process_objects.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace vaultdb {

namespace {

struct PendingTable {
  std::mutex Mutex;
  std::map<DWORD, KavoMappedView> Mappings;
};

void closePendingMappings();
PendingTable &pendingTable() {
  static PendingTable *Table = [] {
    keepsProcessObjects(closePendingMappings);
    return new PendingTable;
  }();
  return *Table;
}

// Tape ID 5001 gives "VAULTDBTapeIOTemp-5001"; all processes must build the same name, since
// extPendingExists finds another process's record by it alone.
std::string mappingName(DWORD TapeID) {
  char Name[64];
  std::snprintf(Name, sizeof(Name), "%s-%u", "VAULTDBTapeIOTemp", unsigned(TapeID));
  return Name;
}

void closeMapping(const KavoMappedView &Mapping) {
  if (Mapping.View)
    UnmapViewOfFile(Mapping.View);
  if (Mapping.Mapping)
    CloseHandle(Mapping.Mapping);
}

} // namespace

bool extPendingExists(DWORD TapeID) {
  HANDLE Mapping = OpenFileMapping(FILE_MAP_READ, FALSE, mappingName(TapeID).c_str());
  if (!Mapping)
    return false;
  CloseHandle(Mapping);
  return true;
}

ExtPendingRecord *createExtPending(DWORD TapeID) {
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0,
                                     sizeof(ExtPendingRecord), mappingName(TapeID).c_str());
  if (!Mapping)
    return nullptr;
  // Windows returns a valid handle even when the name is in use and tells so only through the last
  // error, which must be read before any other call. The extra handle is closed so that it does
  // not keep the other owner's record alive.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(Mapping);
    return nullptr;
  }
  void *View = MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ExtPendingRecord));
  if (!View) {
    CloseHandle(Mapping);
    return nullptr;
  }
  PendingTable &Table = pendingTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  Table.Mappings[TapeID] = KavoMappedView{Mapping, View};
  return static_cast<ExtPendingRecord *>(View);
}

bool takeExtPending(DWORD TapeID, KavoMappedView &Mapping) {
  PendingTable &Table = pendingTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  auto Found = Table.Mappings.find(TapeID);
  if (Found == Table.Mappings.end())
    return false;
  Mapping = Found->second;
  // The entry goes without being closed: the handle and view now belong to the caller.
  Table.Mappings.erase(Found);
  return true;
}

void returnExtPending(DWORD TapeID, const KavoMappedView &Mapping) {
  PendingTable &Table = pendingTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  Table.Mappings[TapeID] = Mapping;
}

void releaseExtPending(DWORD TapeID) {
  KavoMappedView Mapping{};
  if (takeExtPending(TapeID, Mapping))
    closeMapping(Mapping);
}

namespace {

// A mapping taken by an open tape is no longer in the map and is not closed here.
void closePendingMappings() {
  PendingTable &Table = pendingTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  for (const auto &[TapeID, Mapping] : Table.Mappings)
    closeMapping(Mapping);
  Table.Mappings.clear();
}

} // namespace

} // namespace vaultdb
