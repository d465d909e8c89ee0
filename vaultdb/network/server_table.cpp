/*
 * Connects and disconnects servers and keeps their entries in a table shared between processes
 * under one mutex. Connecting claims a free slot, or finds the host's existing one, and leaves the
 * rest to a thread, so the caller returns before the login has succeeded or failed. That thread
 * holds the server's build mutex, moves the state from 2 to 1 or 0 and broadcasts the outcome.
 * Disconnecting asks a running thread to stop, turns the state off, closes the session and only
 * then clears the entry and deletes the cache files.
 */
#include "vaultdb/network/server_table.h"

#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/session_pool.h"
#include "vaultdb/vaultdb.h"

#include "common/secret_digest.h"

#include <cctype>
#include <cstring>
#include <string>

using namespace vaultdb::net;

static bool sameHost(const char *A, const char *B) {
  for (; *A && *B; ++A, ++B)
    if (std::toupper(static_cast<unsigned char>(*A)) != std::toupper(static_cast<unsigned char>(*B)))
      return false;
  return *A == *B;
}

// Copies at most Size - 1 characters and zeroes the rest, so the text stays terminated and nothing
// of an older value remains: with Size 4, "abcdef" becomes "abc" and one zero byte.
static void copyText(char *Field, size_t Size, const char *Text, bool Upper) {
  size_t I = 0;
  for (; Text[I] && I + 1 < Size; ++I)
    Field[I] = Upper ? char(std::toupper(static_cast<unsigned char>(Text[I]))) : Text[I];
  std::memset(Field + I, 0, Size - I);
}

namespace vaultdb::net {

DWORD readServerInfo(DWORD ServerID, ServerInfo &Info) {
  if (!validServer(ServerID))
    return 16017;
  NetworkObjects &O = networkObjects();
  SharedTableView<ServerTable> Table;
  if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, false))
    return R;
  if (Table->Count == 0 || !Table->Used[ServerID - 1])
    return 16039;
  Info = Table->Entries[ServerID - 1];
  return 0;
}

bool serverConnected(DWORD ServerID) {
  ServerObjects *S = serverObjects(ServerID);
  return S && S->Connected.Wait(0) == WAIT_OBJECT_0;
}

} // namespace vaultdb::net

// ---- Internal operations ------------------------------------------------------------

DWORD _KavoIsServerCacheBusy(HWND, DWORD ServerID) {
  ServerObjects *S = serverObjects(ServerID);
  if (!S)
    return 16017;
  if (!S->BuildMutex.Lock(100))
    return 16032;
  S->BuildMutex.Unlock();
  return 0;
}

DWORD _KavoSetServerState(HWND Window, DWORD ServerID, DWORD State, DWORD Force) {
  ServerObjects *S = serverObjects(ServerID);
  if (!S)
    return 16017;
  _KavoIsServerCacheBusy(Window, ServerID);
  NetworkObjects &O = networkObjects();
  {
    SharedTableView<ServerTable> Table;
    if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, true))
      return R;
    ServerInfo &Entry = Table->Entries[ServerID - 1];
    // Without Force an entry at 0 stays at 0, so a late result cannot overwrite the state of an
    // entry that was turned off or cleared meanwhile.
    if (Entry.State != 0 || Force)
      Entry.State = State;
  }
  // The event is tested before it is reset, so the notice goes out only for a server that was
  // connected.
  if (State == 0) {
    if (S->Connected.Wait(0) == WAIT_OBJECT_0)
      _KavoBroadcast(Window, KAVO_BC_SERVER_DISCONNECTED, ServerID);
    S->Connected.Reset();
  } else {
    S->Connected.Set();
  }
  return 0;
}

namespace {
// Passed on the heap because the starter may return before the thread has read it; the thread
// deletes it, or the starter does when no thread could be created.
struct ServerThreadRequest {
  HWND Window;
  DWORD ServerID;
  DWORD NewServer;
  DWORD Automatic;
};
} // namespace

static DWORD WINAPI serverThreadMain(LPVOID Parameter) {
  ServerThreadRequest Request = *static_cast<ServerThreadRequest *>(Parameter);
  delete static_cast<ServerThreadRequest *>(Parameter);
  const DWORD N = Request.ServerID;
  ServerObjects &S = *serverObjects(N);
  DWORD Result = 16005;
  bool Locked = S.BuildMutex.Lock(NetLockWaitMs);
  if (Locked) {
    // Forced, since a new entry starts at 0 and an unforced call would leave it there.
    _KavoSetServerState(Request.Window, N, 2, 1);
    Result = _KavoBuildServerCache(Request.Window, N, Request.NewServer, Request.Automatic);
  }
  _KavoSetServerState(Request.Window, N, Result == 0 ? 1 : 0, 0);
  // Has to come before the disconnect below, which would otherwise set Abort and wait up to
  // NetLockWaitMs for this very thread.
  S.Idle.Set();
  if (Result != 0 && Request.Automatic) {
    // An automatic connection that failed is not tried again at the next open.
    ServerInfo Info{};
    // Read first because the disconnect zeroes the entry, and its host name is needed to find the
    // registered server.
    bool Known = readServerInfo(N, Info) == 0;
    KavoDisconnectServer(Request.Window, N);
    RegServerInfo *Entry = nullptr;
    if (Known && KavoGetRegServerInfo(Request.Window, Info.HostName, &Entry) == 0 && Entry) {
      Entry->AutoConnect = 0;
      KavoUpdateRegServer(Request.Window, Entry);
      KavoFreeRegServer(Request.Window, Entry);
    }
  }
  _KavoBroadcast(nullptr, Result == 0 ? KAVO_BC_SERVER_CONNECTED : KAVO_BC_SERVER_CONNECT_FAILED, N);
  if (Locked)
    S.BuildMutex.Unlock();
  return Result;
}

DWORD _KavoStartServerThread(HWND Window, DWORD ServerID, DWORD NewServer, DWORD Automatic) {
  ServerObjects *S = serverObjects(ServerID);
  if (!S)
    return 16017;
  auto *Request = new (std::nothrow) ServerThreadRequest{Window, ServerID, NewServer, Automatic};
  if (!Request)
    return 10001;
  // Both are reset before the thread exists: done later, this could wipe out the Idle of a quick
  // thread or an Abort meant for it.
  S->Idle.Reset();
  S->Abort.Reset();
  DWORD Id = 0;
  HANDLE Thread = CreateThread(nullptr, 0, serverThreadMain, Request, 0, &Id);
  if (!Thread) {
    S->Idle.Set();
    S->Abort.Set();
    delete Request;
    return 16034;
  }
  if (S->Thread)
    CloseHandle(S->Thread);
  S->Thread = Thread;
  return 0;
}

// ---- Exports ----------------------------------------------------------------------------

DWORD KavoFirstServer(HWND Window, uint16_t *ServerID) { return KavoNextServer(Window, ServerID, 0); }

// Previous is a server number and so also the index of the slot after it: 3 starts at slot 3,
// which is server 4. The end of the table gives result 0 with *ServerID 0.
DWORD KavoNextServer(HWND, uint16_t *ServerID, uint16_t Previous) {
  if (!ServerID)
    return NET_E_MISSING_ARGUMENT;
  *ServerID = 0;
  NetworkObjects &O = networkObjects();
  SharedTableView<ServerTable> Table;
  if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, false))
    return R;
  if (Table->Count == 0)
    return 0;
  for (int Slot = Previous; Slot < MaxServers; ++Slot)
    if (Table->Used[Slot]) {
      *ServerID = uint16_t(Slot + 1);
      return 0;
    }
  return 0;
}

// The copy belongs to the caller, who frees it with KavoFreeServer; *Info is left untouched when
// the entry cannot be read.
DWORD KavoGetServerInfo(HWND, DWORD ServerID, ServerInfo **Info) {
  if (!Info)
    return NET_E_MISSING_ARGUMENT;
  ServerInfo Copy{};
  if (DWORD R = readServerInfo(ServerID, Copy))
    return R;
  *Info = new (std::nothrow) ServerInfo(Copy);
  return *Info ? 0u : 16018u;
}

DWORD KavoFreeServer(HWND, ServerInfo *Info) {
  delete Info;
  return 0;
}

DWORD KavoFreeRegServer(HWND, RegServerInfo *Info) {
  delete Info;
  return 0;
}

// The high word of an ID is the server's number: 0x00030007 gives 3.
DWORD KavoGetServerIDFromTapeID(HWND, uint16_t *ServerID, DWORD ID) {
  if (ServerID)
    *ServerID = uint16_t(ID >> 16);
  return 0;
}
DWORD KavoGetServerIDFromTapelibID(HWND Window, uint16_t *ServerID, DWORD ID) {
  return KavoGetServerIDFromTapeID(Window, ServerID, ID);
}
DWORD KavoGetServerIDFromReserveID(HWND Window, uint16_t *ServerID, DWORD ID) {
  return KavoGetServerIDFromTapeID(Window, ServerID, ID);
}

DWORD _KavoConnectServerWithKey(HWND Window, uint16_t *ServerID, const char *Host, const std::string &Key,
                                DWORD Automatic) {
  if (!ServerID || !Host)
    return NET_E_MISSING_ARGUMENT;
  *ServerID = 0;
  // A host already in the table: the same key refreshes it; another is refused.
  uint16_t N = 0;
  for (DWORD R = KavoFirstServer(Window, &N); R == 0 && N; R = KavoNextServer(Window, &N, N)) {
    ServerInfo Info{};
    if (readServerInfo(N, Info) != 0 || !sameHost(Info.HostName, Host))
      continue;
    if (Key != Info.Password)
      return 16001;
    *ServerID = N;
    return _KavoStartServerThread(Window, N, 0, Automatic);
  }

  NetworkObjects &O = networkObjects();
  int Slot = -1;
  {
    SharedTableView<ServerTable> Table;
    if (DWORD R = Table.open(O.ServerMutex, O.ServerMapping, true))
      return R;
    if (Table->Count >= MaxServers)
      return 16002;
    // The search goes round from NextSlot, so numbers are given out in turn and not lowest first:
    // with NextSlot 8 and slots 8 and 9 taken, it tries 8, 9, 0.
    int Cursor = Table->NextSlot % MaxServers;
    for (int Tries = 0; Tries < MaxServers; ++Tries, Cursor = (Cursor + 1) % MaxServers)
      if (!Table->Used[Cursor]) {
        Slot = Cursor;
        break;
      }
    if (Slot < 0)
      return 16002;
    const DWORD New = DWORD(Slot + 1);
    // A freed slot may still have its old thread. The build mutex shows one that is building or
    // finishing, Idle one that has not taken the mutex yet; both are checked while the table is
    // held, before the slot is claimed.
    if (DWORD Busy = _KavoIsServerCacheBusy(Window, New))
      return Busy;
    if (serverObjects(New)->Idle.Wait(0) != WAIT_OBJECT_0)
      return 16032;
    ServerInfo &Entry = Table->Entries[Slot];
    Table->Used[Slot] = 1;
    std::memset(&Entry, 0, sizeof(Entry));
    Entry.ServerID = uint16_t(New);
    copyText(Entry.HostName, sizeof(Entry.HostName), Host, true);
    copyText(Entry.Password, sizeof(Entry.Password), Key.c_str(), false);
    Entry.State = 0;
    Entry.IsListFunction = 1;
    ++Table->Count;
    Table->NextSlot = uint16_t((Slot + 1) % MaxServers);
  }
  // The thread is started after the table view is gone, because it opens the table itself to set
  // the state.
  const DWORD New = DWORD(Slot + 1);
  if (DWORD R = _KavoStartServerThread(Window, New, 1, Automatic)) {
    _KavoSetServerState(Window, New, 0, 0);
    return R;
  }
  *ServerID = uint16_t(New);
  return 0;
}

DWORD KavoConnectServer(HWND Window, uint16_t *ServerID, const char *Host, const char *Password) {
  if (!ServerID || !Host || !Password)
    return NET_E_MISSING_ARGUMENT;
  // The password is never kept: from here on only its key exists.
  return _KavoConnectServerWithKey(Window, ServerID, Host, tavisk::deriveServerKey(Password), 0);
}

static void disconnectOne(HWND Window, DWORD N) {
  ServerObjects &S = *serverObjects(N);
  if (S.Idle.Wait(0) != WAIT_OBJECT_0) {
    S.Abort.Set();
    S.Idle.Wait(NetLockWaitMs);
    S.Idle.Set();
    if (S.Thread) {
      CloseHandle(S.Thread);
      S.Thread = nullptr;
    }
  }
  _KavoSetServerState(Window, N, 0, 0);
  // TRUE closes this process's command session even while other callers still count on it.
  ReleaseServerSession(N, TRUE);
  NetworkObjects &O = networkObjects();
  // The entry goes and the caches are deleted even when a wait runs out.
  CKavoSingleLock Table(&O.ServerMutex, NetLockWaitMs, nullptr);
  CKavoSingleLock Tapes(&S.TapeMutex, NetLockWaitMs, nullptr);
  CKavoSingleLock Tapelibs(&S.TapelibMutex, NetLockWaitMs, nullptr);
  CKavoSingleLock Reserves(&S.ReserveMutex, NetLockWaitMs, nullptr);
  CKavoFileView View;
  if (auto *T = static_cast<ServerTable *>(View.Map(O.ServerMapping.GetHandle(), FILE_MAP_WRITE, 0, 0,
                                                    sizeof(ServerTable)))) {
    // Guards Count: disconnecting a number that is already free must not lower it a second time.
    if (T->Used[N - 1]) {
      T->Used[N - 1] = 0;
      if (T->Count > 0)
        --T->Count;
      std::memset(&T->Entries[N - 1], 0, sizeof(ServerInfo));
    }
  }
  for (const char *Kind : {"Tape", "Tapelib", "Reserve"})
    DeleteFile(cacheFilePath(Kind, N).c_str());
}

DWORD KavoDisconnectServer(HWND Window, DWORD ServerID) {
  if (ServerID != 0) {
    if (!validServer(ServerID))
      return 16017;
    disconnectOne(Window, ServerID);
    return 0;
  }
  uint16_t N = 0;
  // Freeing slot N does not disturb the walk, which goes on from the number alone and never asks
  // whether N is still used.
  for (DWORD R = KavoFirstServer(Window, &N); N; R = KavoNextServer(Window, &N, N)) {
    if (R)
      return R;
    disconnectOne(Window, N);
  }
  return 0;
}
