/*
 * Hands out this process's network sessions from two pools and counts their users. A session is
 * opened with the host and key of the server's table entry at the first acquire, tested at each
 * later one and closed by the last release. A failed open or test also turns the server's shared
 * state off, so other users of the table learn what a session found.
 */
#include "vaultdb/network/session_pool.h"

#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/server_table.h"

#include <unordered_map>

using namespace vaultdb::net;

namespace {
// Session is set exactly while UseCount is above 0, and Lock guards both; with a lock per server,
// a slow login to one does not hold up the others.
struct PoolSlot {
  CKavoCriticalSection Lock;
  CNetSession *Session = nullptr;
  DWORD UseCount = 0;
};
struct TapeEntry {
  DWORD ServerID = 0;
  CNetSession *Session = nullptr;
  DWORD UseCount = 0;
};
// Tapes are found by the address of their TapeInfo, so acquire, get and release must be given the
// same object.
struct Pools {
  PoolSlot Servers[MaxServers];
  CKavoCriticalSection TapeLock;
  std::unordered_map<const TapeInfo *, TapeEntry> Tapes;
};
} // namespace

static Pools &pools() {
  static Pools *P = new Pools; // lives as long as the process
  return *P;
}

// Opens a session with the server's host and key.
static DWORD openServerSession(DWORD ServerID, CNetSession **Session) {
  ServerInfo Info{};
  if (DWORD R = readServerInfo(ServerID, Info))
    return R;
  return NetOpenSession(Info.HostName, Info.Password, Session);
}

static void turnOn(DWORD ServerID) {
  if (!serverConnected(ServerID))
    _KavoSetServerState(nullptr, ServerID, 1, 0);
}
static void turnOff(DWORD ServerID) { _KavoSetServerState(nullptr, ServerID, 0, 0); }

DWORD AcquireServerSession(DWORD ServerID, CNetSession **Session) {
  if (!validServer(ServerID))
    return 16017;
  if (!Session)
    return NET_E_MISSING_ARGUMENT;
  turnOn(ServerID);
  PoolSlot &Slot = pools().Servers[ServerID - 1];
  CKavoCriticalSectionLock Lock(&Slot.Lock);
  if (Slot.UseCount < 1) {
    CNetSession *New = nullptr;
    if (DWORD R = openServerSession(ServerID, &New)) {
      turnOff(ServerID);
      return R;
    }
    Slot.Session = New;
    Slot.UseCount = 1;
    *Session = New;
    return 0;
  }
  // A session that fails the test stays in the slot with its count unchanged, so the refused
  // caller has nothing to release.
  if (DWORD R = NetCheckSession(Slot.Session)) {
    turnOff(ServerID);
    return R;
  }
  ++Slot.UseCount;
  *Session = Slot.Session;
  return 0;
}

DWORD ReleaseServerSession(DWORD ServerID, BOOL Force) {
  if (!validServer(ServerID))
    return 16017;
  PoolSlot &Slot = pools().Servers[ServerID - 1];
  CKavoCriticalSectionLock Lock(&Slot.Lock);
  // A release that follows a forced close finds the slot empty and ends here.
  if (Slot.UseCount == 0)
    return 0;
  if (NetCheckSession(Slot.Session))
    turnOff(ServerID);
  --Slot.UseCount;
  if (Force || Slot.UseCount == 0) {
    NetCloseSession(Slot.Session);
    Slot.Session = nullptr;
    Slot.UseCount = 0;
  }
  return 0;
}

DWORD AcquireTapeSession(DWORD ServerID, TapeInfo *Tape, CNetSession **Session) {
  if (!validServer(ServerID))
    return 16017;
  if (!Tape || !Session)
    return NET_E_MISSING_ARGUMENT;
  turnOn(ServerID);
  Pools &P = pools();
  // Held across the open, so that two callers with the same tape cannot both open a session for
  // it.
  CKavoCriticalSectionLock Lock(&P.TapeLock);
  auto It = P.Tapes.find(Tape);
  if (It != P.Tapes.end()) {
    if (DWORD R = NetCheckSession(It->second.Session)) {
      turnOff(ServerID);
      return R;
    }
    ++It->second.UseCount;
    *Session = It->second.Session;
    return 0;
  }
  CNetSession *New = nullptr;
  if (DWORD R = openServerSession(ServerID, &New)) {
    turnOff(ServerID);
    return R;
  }
  P.Tapes[Tape] = TapeEntry{ServerID, New, 1};
  *Session = New;
  return 0;
}

DWORD ReleaseTapeSession(DWORD ServerID, TapeInfo *Tape) {
  Pools &P = pools();
  CKavoCriticalSectionLock Lock(&P.TapeLock);
  auto It = P.Tapes.find(Tape);
  if (It == P.Tapes.end())
    return 0;
  // The server noted at the acquire is turned off here, not the one in the argument.
  if (It->second.Session && NetCheckSession(It->second.Session))
    turnOff(It->second.ServerID);
  if (It->second.UseCount > 1) {
    --It->second.UseCount;
    return 0;
  }
  NetCloseSession(It->second.Session);
  P.Tapes.erase(It);
  return 0;
}

// Lends the session without counting the caller: the pointer is good only until the tape's last
// release closes it.
DWORD GetTapeSession(DWORD ServerID, TapeInfo *Tape, CNetSession **Session) {
  if (!Session)
    return NET_E_MISSING_ARGUMENT;
  *Session = nullptr;
  if (!serverConnected(ServerID))
    return 16031;
  Pools &P = pools();
  CKavoCriticalSectionLock Lock(&P.TapeLock);
  auto It = P.Tapes.find(Tape);
  if (It == P.Tapes.end() || !It->second.Session)
    return NET_E_TAPE_NO_SESSION;
  if (DWORD R = NetCheckSession(It->second.Session)) {
    turnOff(ServerID);
    return R;
  }
  *Session = It->second.Session;
  return 0;
}
