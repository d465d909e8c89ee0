/*
 * Keeps a list of server hosts in shared memory and connects those marked for automatic
 * connection. A change goes through one rebuild that drops the host's old entry and can put a new
 * one in front, so a host stored again moves to the start. Listing keeps no cursor: the caller
 * hands back the previous name and gets an empty one at the end. The automatic connection collects
 * the names first, so it holds no view of the table itself while it connects.
 */
#include "vaultdb/network/reg_servers.h"

#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/server_table.h"
#include "vaultdb/vaultdb.h"

#include "common/secret_digest.h"

#include <cctype>
#include <cstring>
#include <vector>

using namespace vaultdb::net;

static bool sameHost(const char *A, const char *B) {
  for (; *A && *B; ++A, ++B)
    if (std::toupper(static_cast<unsigned char>(*A)) != std::toupper(static_cast<unsigned char>(*B)))
      return false;
  // The loop stops at the shorter name: ABC against ABCD compares the terminator with D and fails.
  return *A == *B;
}

// The list rebuilt without the host (and with First in front when given).
static void rewrite(RegServerTable &Table, const char *Host, const RegServerInfo *First) {
  // A copy is needed because the table is cleared before it is refilled. First goes in ahead of
  // the loop, so in a full table a new host pushes out the last entry.
  std::vector<RegServerInfo> Kept;
  if (First)
    Kept.push_back(*First);
  // Other processes write this count too; the limit keeps the loop inside Entries.
  uint32_t Count = Table.Count > MaxRegServers ? MaxRegServers : Table.Count;
  for (uint32_t I = 0; I < Count && Kept.size() < MaxRegServers; ++I)
    if (!sameHost(Table.Entries[I].HostName, Host))
      Kept.push_back(Table.Entries[I]);
  std::memset(&Table, 0, sizeof(Table));
  Table.Count = uint32_t(Kept.size());
  std::memcpy(Table.Entries, Kept.data(), Kept.size() * sizeof(RegServerInfo));
}

DWORD KavoUpdateRegServer(HWND, RegServerInfo *Entry) {
  if (!Entry)
    return NET_E_MISSING_ARGUMENT;
  NetworkObjects &O = networkObjects();
  SharedTableView<RegServerTable> Table;
  if (DWORD R = Table.open(O.RegMutex, O.RegMapping, true))
    return R;
  Entry->HostName[sizeof(Entry->HostName) - 1] = 0;
  for (char *C = Entry->HostName; *C; ++C)
    *C = char(std::toupper(static_cast<unsigned char>(*C)));
  // The password is kept as its key, in the caller's record as well.
  Entry->Password[sizeof(Entry->Password) - 1] = 0;
  std::string Key = tavisk::deriveServerKey(Entry->Password);
  // Clearing the whole field first leaves no tail of a longer password behind the key.
  std::memset(Entry->Password, 0, sizeof(Entry->Password));
  std::memcpy(Entry->Password, Key.data(), Key.size());
  rewrite(*Table, Entry->HostName, Entry);
  return 0;
}

DWORD KavoRemoveRegServer(HWND, const char *Host) {
  if (!Host)
    return NET_E_MISSING_ARGUMENT;
  NetworkObjects &O = networkObjects();
  SharedTableView<RegServerTable> Table;
  if (DWORD R = Table.open(O.RegMutex, O.RegMapping, true))
    return R;
  rewrite(*Table, Host, nullptr);
  return 0;
}

DWORD KavoFirstRegServer(HWND Window, char *Host) { return KavoNextRegServer(Window, Host, nullptr); }

// A null Previous gives the first host. A Previous that is no longer listed leaves Next at Count,
// so Host stays empty and the listing ends. Host must have room for the whole HostName field.
DWORD KavoNextRegServer(HWND, char *Host, const char *Previous) {
  if (!Host)
    return NET_E_MISSING_ARGUMENT;
  Host[0] = 0;
  NetworkObjects &O = networkObjects();
  SharedTableView<RegServerTable> Table;
  if (DWORD R = Table.open(O.RegMutex, O.RegMapping, false))
    return R;
  uint32_t Count = Table->Count > MaxRegServers ? MaxRegServers : Table->Count;
  uint32_t Next = 0;
  if (Previous) {
    Next = Count;
    for (uint32_t I = 0; I < Count; ++I)
      if (sameHost(Table->Entries[I].HostName, Previous)) {
        Next = I + 1;
        break;
      }
  }
  if (Next < Count) {
    std::memcpy(Host, Table->Entries[Next].HostName, sizeof(Table->Entries[Next].HostName));
    Host[sizeof(Table->Entries[Next].HostName) - 1] = 0;
  }
  return 0;
}

// The caller gets its own copy and releases it with KavoFreeRegServer; 16008 means the host is not
// listed.
DWORD KavoGetRegServerInfo(HWND, const char *Host, RegServerInfo **Info) {
  if (!Host || !Info)
    return NET_E_MISSING_ARGUMENT;
  NetworkObjects &O = networkObjects();
  SharedTableView<RegServerTable> Table;
  if (DWORD R = Table.open(O.RegMutex, O.RegMapping, false))
    return R;
  uint32_t Count = Table->Count > MaxRegServers ? MaxRegServers : Table->Count;
  for (uint32_t I = 0; I < Count; ++I)
    if (sameHost(Table->Entries[I].HostName, Host)) {
      *Info = new (std::nothrow) RegServerInfo(Table->Entries[I]);
      return *Info ? 0u : 16007u;
    }
  return 16008;
}

void _KavoConnectRegisteredServers(HWND Window) {
  char Host[33] = {};
  int Started = 0;
  std::vector<std::string> Hosts;
  // Previous comes from Hosts and not from Host, because the call empties Host before it looks at
  // Previous.
  for (KavoFirstRegServer(Window, Host); Host[0]; KavoNextRegServer(Window, Host, Hosts.back().c_str()))
    Hosts.push_back(Host);
  for (const std::string &H : Hosts) {
    if (Started >= MaxServers)
      break;
    RegServerInfo *Entry = nullptr;
    if (KavoGetRegServerInfo(Window, H.c_str(), &Entry) != 0 || !Entry)
      continue;
    if (Entry->AutoConnect == 1) {
      uint16_t ServerID = 0;
      Entry->Password[sizeof(Entry->Password) - 1] = 0;
      DWORD R = _KavoConnectServerWithKey(Window, &ServerID, Entry->HostName,
                                          tavisk::deriveServerKey(Entry->Password), 1);
      if (R == 0) {
        ++Started;
      } else {
        // A failed connection can still have been given a number, which is released here.
        if (ServerID)
          KavoDisconnectServer(Window, ServerID);
        // Storing the entry with the mark cleared keeps the next run from trying this host again.
        Entry->AutoConnect = 0;
        KavoUpdateRegServer(Window, Entry);
      }
    }
    KavoFreeRegServer(Window, Entry);
  }
}
