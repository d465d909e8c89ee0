/*
 * Sets up, once per process, the mutexes, events and mapped tables that the network client shares
 * with other processes, and takes them down again. The first client to open the cache makes the
 * folder, the named objects, the mappings and the browse engine, in that order; later clients only
 * raise a count. The last close stops the server threads and the browse engine and drops the
 * mappings, while the mutexes and events stay until the registered callback closes them. Opens and
 * closes run one at a time under one lock.
 */
#include "vaultdb/network/net_objects.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/network/net_session.h"
#include "vaultdb/network/reg_servers.h"
#include "vaultdb/network/server_table.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>

namespace vaultdb::net {

static void closeNetworkObjects();
// The first call builds the objects and registers their closing. They are never deleted, so
// references handed out stay valid while the process ends.
NetworkObjects &networkObjects() {
  static NetworkObjects *Objects = [] { // lives as long as the process
    keepsProcessObjects(closeNetworkObjects);
    return new NetworkObjects;
  }();
  return *Objects;
}

bool validServer(DWORD ServerID) { return ServerID >= 1 && ServerID <= DWORD(MaxServers); }

// Server numbers count from 1 and the array from 0: 10 gives index 9, while 0 and 11 give null.
ServerObjects *serverObjects(DWORD ServerID) {
  return validServer(ServerID) ? &networkObjects().Servers[ServerID - 1] : nullptr;
}

// Kind "Tape" and server 3 give "\VAULTDBNetworkTape0003.SVD" after the folder. The folder is
// empty until the first set-up has stored it, so call this only afterwards.
std::string cacheFilePath(const char *Kind, DWORD ServerID) {
  char Name[64];
  std::snprintf(Name, sizeof(Name), "\\VAULTDBNetwork%s%04u.SVD", Kind, unsigned(ServerID));
  return networkObjects().Folder + Name;
}

static std::string numbered(const char *Format, int N) {
  char Name[64];
  std::snprintf(Name, sizeof(Name), Format, N);
  return Name;
}

// Opens (or creates) File and maps Size bytes of it under Name.
static DWORD mapTableFile(const std::string &File, DWORD Size, const char *Name, CKavoFileMapping &Mapping,
                          DWORD OpenFailure) {
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  CKavoFile Handle;
  // An existing file keeps its contents, and the sharing flags let other processes hold it open
  // too. OpenFailure tells the caller which table's file failed; a failed mapping gives 16037 for
  // either.
  if (!Handle.Create(File.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     Everyone.Get(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL))
    return OpenFailure;
  if (!Mapping.Create(Handle.GetHandle(), Everyone.Get(), PAGE_READWRITE, 0, Size, Name))
    return 16037;
  return 0; // the file handle closes here; the mapping keeps the file
}

// Returns at the first failure, 16004 for a mutex and 16033 for an event; what was already made
// stays in O.
static DWORD createObjects(NetworkObjects &O) {
  CKavoSecurityAttributes MutexAccess(KavoMutexAccessMask);
  CKavoSecurityAttributes EventAccess(0x1F0003);
  if (!O.RegMutex.Create(FALSE, "Global\\VAULTDBRegServer", MutexAccess.Get()) ||
      !O.ServerMutex.Create(FALSE, "Global\\VAULTDBServer", MutexAccess.Get()))
    return 16004;
  for (int N = 1; N <= MaxServers; ++N) {
    ServerObjects &S = O.Servers[N - 1];
    if (!S.TapeMutex.Create(FALSE, numbered("Global\\VAULTDBNetworkTape%04d", N).c_str(), MutexAccess.Get()) ||
        !S.TapelibMutex.Create(FALSE, numbered("Global\\VAULTDBNetworkTapelib%04d", N).c_str(), MutexAccess.Get()) ||
        !S.ReserveMutex.Create(FALSE, numbered("Global\\VAULTDBNetworkReserve%04d", N).c_str(), MutexAccess.Get()) ||
        !S.BuildMutex.Create(FALSE, numbered("Global\\VAULTDBNetworkCreateDB%04d", N).c_str(), MutexAccess.Get()))
      return 16004;
    // The named event may already exist in another process, and then keeps its present state. The
    // other two are unnamed and so private to this process; Idle starts set because no server
    // thread runs yet.
    if (!S.Connected.Create(EventAccess.Get(), TRUE, FALSE, numbered("Global\\VAULTDBNetworkConnect%04d", N).c_str()) ||
        !S.Idle.Create(nullptr, TRUE, TRUE, nullptr) || !S.Abort.Create(nullptr, TRUE, FALSE, nullptr))
      return 16033;
  }
  if (!O.UpdateMutex.Create(FALSE, "Global\\VAULTDBUpdateNetworkTape", MutexAccess.Get()))
    return 16004;
  return 0;
}

static DWORD mapTables(NetworkObjects &O) {
  // The server table is mapped last, so its handle stands for both files: if only the first was
  // mapped, a retry does both again. The inner block releases the first mutex before the second is
  // taken, so the two are never held together here.
  if (!O.ServerMapping.GetHandle()) {
    {
      CKavoSingleLock Lock(&O.RegMutex, NetLockWaitMs, nullptr);
      if (!Lock.IsLocked())
        return 16005;
      if (DWORD R = mapTableFile(O.Folder + "\\VAULTDBRegServer.TRN", sizeof(RegServerTable),
                                 "Global\\VAULTDBRegServerMMF", O.RegMapping, 16006))
        return R;
    }
    CKavoSingleLock Lock(&O.ServerMutex, NetLockWaitMs, nullptr);
    if (!Lock.IsLocked())
      return 16005;
    if (DWORD R = mapTableFile(O.Folder + "\\VAULTDBServer.TRN", sizeof(ServerTable), "Global\\VAULTDBServerMMF",
                               O.ServerMapping, 16009))
      return R;
  }
  if (!O.UpdateMapping.GetHandle()) {
    CKavoSingleLock Lock(&O.UpdateMutex, NetLockWaitMs, nullptr);
    if (!Lock.IsLocked())
      return 16005;
    CKavoSecurityAttributes Everyone(KavoFileAccessMask);
    // No file lies behind this table: it lives in the paging file, starts as zeros and vanishes
    // with its last handle and view. Ten entries of 16 bytes make 160.
    if (!O.UpdateMapping.Create(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0,
                                sizeof(UpdateNetworkTapeEntry) * MaxServers, "Global\\VAULTDBUpdateNetworkTapeMMF"))
      return 16037;
  }
  return 0;
}

} // namespace vaultdb::net

using namespace vaultdb::net;

DWORD _KavoOpenNetworkCache(HWND Window, DWORD FirstClient) {
  NetworkObjects &O = networkObjects();
  CKavoCriticalSectionLock Lock(&O.Lock);
  // A later client needs no set-up, and its FirstClient value is ignored.
  if (O.Ready) {
    ++O.Users;
    return 0;
  }
  const vaultdb::DbPaths &Paths = vaultdb::dbPaths();
  if (!Paths.Built)
    return 16003;
  O.Folder = Paths.Directory + "\\Network";
  DWORD Attributes = GetFileAttributes(O.Folder.c_str());
  if ((Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) &&
      !_KavoCreateDirectoryEveryone(O.Folder.c_str()))
    return 16003;
  if (DWORD R = createObjects(O))
    return R;
  if (DWORD R = mapTables(O))
    return R;
  if (DWORD R = NetStartBrowseEngine())
    return R;
  O.Ready = true;
  if (FirstClient) {
    // The client is not counted yet, so a failure here only has to stop the engine and clear
    // Ready. The mappings stay, and the next attempt reuses them.
    if (DWORD R = KavoDisconnectServer(Window, 0)) {
      NetStopBrowseEngine();
      O.Ready = false;
      return R;
    }
    SharedTableView<ServerTable> Table;
    if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, true)) {
      NetStopBrowseEngine();
      O.Ready = false;
      return R;
    }
    // The table file outlives the processes, so entries of an earlier run may still be in it;
    // zeroing clears the counts and the slot marks with them. The view ends with this block, which
    // frees the server mutex before the registered servers are connected.
    std::memset(&*Table, 0, sizeof(ServerTable));
  }
  ++O.Users;
  if (FirstClient)
    _KavoConnectRegisteredServers(Window);
  return 0;
}

DWORD _KavoCloseNetworkCache() {
  NetworkObjects &O = networkObjects();
  CKavoCriticalSectionLock Lock(&O.Lock);
  // Without a finished set-up the count is left alone. With two clients, the first close goes from
  // 2 to 1 and returns; the second reaches 0 and goes on.
  if (!O.Ready || --O.Users > 0)
    return 0;
  O.Users = 0;
  for (ServerObjects &S : O.Servers) {
    if (!S.Thread)
      continue;
    S.Abort.Set();
    // Servers are stopped one after another, each given up to 10 seconds. A thread that has not
    // stopped keeps its handle, which later tells closeNetworkObjects to leave its events and
    // mutexes open.
    if (S.Idle.Wait(NetLockWaitMs) == WAIT_OBJECT_0) {
      S.Idle.Set();
      CloseHandle(S.Thread);
      S.Thread = nullptr;
    }
  }
  NetStopBrowseEngine();
  O.Ready = false;
  // The mappings go with the last client; the next set-up maps the tables
  // of whatever database root it finds then.
  for (CKavoFileMapping *M : {&O.RegMapping, &O.ServerMapping, &O.UpdateMapping})
    if (HANDLE H = M->Detach())
      CloseHandle(H);
  return 0;
}

namespace vaultdb::net {

static void closeNetworkObjects() {
  NetworkObjects &O = networkObjects();
  {
    CKavoCriticalSectionLock Lock(&O.Lock);
    if (O.Ready)
      O.Users = 1; // whatever clients are left: the close below is the last
  }
  // Returns at once when the last client has already closed, since Ready is false then.
  _KavoCloseNetworkCache();
  CKavoCriticalSectionLock Lock(&O.Lock);
  for (CKavoMutex *M : {&O.RegMutex, &O.ServerMutex, &O.UpdateMutex})
    M->Close();
  for (ServerObjects &S : O.Servers) {
    // A server thread that did not stop keeps its objects.
    if (S.Thread)
      continue;
    for (CKavoMutex *M : {&S.TapeMutex, &S.TapelibMutex, &S.ReserveMutex, &S.BuildMutex})
      M->Close();
    for (CKavoEvent *E : {&S.Connected, &S.Idle, &S.Abort})
      E->Close();
  }
}

} // namespace vaultdb::net
