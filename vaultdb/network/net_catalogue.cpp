// The catalogue exports over the server caches: the walks over tapes,
// cabinets and reservations of the connected servers, and the refresh.
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/server_table.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace vaultdb::net;

static DWORD serverOf(DWORD ID) { return ID >> 16; }

DWORD KavoRefreshServer(HWND Window, DWORD ServerID) {
  if (ServerID)
    return _KavoStartServerThread(Window, ServerID, 0, 0);
  uint16_t N = 0;
  for (DWORD R = KavoFirstServer(Window, &N); R == 0 && N; R = KavoNextServer(Window, &N, N))
    _KavoStartServerThread(Window, N, 0, 0);
  return 0;
}

namespace {

// What a walk looks at in a cache record.
struct WalkEntry {
  uint32_t Valid;
  uint32_t ID;
  uint32_t Lib;
  uint32_t Kind;
};

WalkEntry walkEntryOf(const NetTapeCacheRecord &R) { return {R.Valid, R.ID, R.libID, R.Kind}; }
WalkEntry walkEntryOf(const NetTapelibCacheRecord &R) { return {R.Valid, R.TapelibID, 0, 0}; }

// A walk takes one step per call and names the record it stood on. So that
// a walk over N records costs N steps rather than N reads of the whole
// cache, the last cache read is kept with where each ID stands first, and
// read again only when the file changed (its size or its write time).
struct WalkSnapshot {
  DWORD Server = 0;
  const char *Kind = nullptr;
  uint64_t Size = 0;
  uint64_t Written = 0;
  bool Loaded = false;
  std::vector<WalkEntry> Entries;
  std::unordered_map<uint32_t, size_t> FirstAt;
};

std::mutex &snapshotMutex() {
  static std::mutex Mutex;
  return Mutex;
}

WalkSnapshot &snapshotOf(const char *Kind) {
  static WalkSnapshot Tapes, Tapelibs;
  return Kind[4] == 'l' ? Tapelibs : Tapes;
}

bool cacheIdentity(DWORD Server, const char *Kind, uint64_t &Size, uint64_t &Written) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesEx(cacheFilePath(Kind, Server).c_str(), GetFileExInfoStandard, &Data))
    return false;
  Size = (uint64_t(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
  Written = (uint64_t(Data.ftLastWriteTime.dwHighDateTime) << 32) | Data.ftLastWriteTime.dwLowDateTime;
  return true;
}

// The entries of one server's cache, read again when it changed; null when
// it cannot be read. The caller holds snapshotMutex().
template <class Record> const WalkSnapshot *loadSnapshot(DWORD Server, const char *Kind) {
  WalkSnapshot &S = snapshotOf(Kind);
  uint64_t Size = 0, Written = 0;
  if (!cacheIdentity(Server, Kind, Size, Written))
    return nullptr;
  if (S.Loaded && S.Server == Server && S.Size == Size && S.Written == Written)
    return &S;
  S.Loaded = false;
  std::vector<Record> Records;
  if (readCache(Server, Kind, Records) != 0)
    return nullptr;
  S.Entries.clear();
  S.FirstAt.clear();
  S.Entries.reserve(Records.size());
  for (const Record &R : Records) {
    WalkEntry E = walkEntryOf(R);
    // A record whose server sent no ID, or one that repeats an ID, is no
    // step of its own: a walk that met it again would never end.
    if (!E.Valid || (E.ID & 0xFFFF) == 0 || !S.FirstAt.emplace(E.ID, S.Entries.size()).second)
      E.Valid = 0;
    S.Entries.push_back(E);
  }
  S.Server = Server;
  S.Kind = Kind;
  S.Size = Size;
  S.Written = Written;
  S.Loaded = true;
  return &S;
}

} // namespace

// The walk over one kind of cache: the first qualifying record after the
// record Previous (or the first of all), server by server.
template <class Record, class Qualifies>
static DWORD walk(HWND Window, const char *Kind, DWORD *Out, DWORD Previous, DWORD Server, bool StayOnServer,
                  Qualifies qualifies) {
  uint16_t N = uint16_t(Server);
  if (!N) {
    if (DWORD R = KavoFirstServer(Window, &N))
      return R;
  }
  while (N) {
    {
      std::lock_guard<std::mutex> Guard(snapshotMutex());
      if (const WalkSnapshot *S = loadSnapshot<Record>(N, Kind)) {
        size_t From = 0;
        bool Found = Previous == 0;
        if (!Found) {
          auto At = S->FirstAt.find(Previous);
          Found = At != S->FirstAt.end();
          From = Found ? At->second + 1 : 0;
        }
        for (size_t I = From; Found && I < S->Entries.size(); ++I) {
          if (S->Entries[I].Valid && qualifies(S->Entries[I])) {
            *Out = S->Entries[I].ID;
            return 0;
          }
        }
      }
    }
    if (StayOnServer)
      return 0;
    Previous = 0; // the next server is walked from its start
    if (DWORD R = KavoNextServer(Window, &N, N))
      return R;
  }
  return 0;
}

static DWORD tapeWalk(HWND Window, DWORD *TapeID, DWORD Previous, DWORD Tapelib, DWORD Server, DWORD Mask) {
  if (!TapeID)
    return NET_E_MISSING_ARGUMENT;
  *TapeID = 0;
  // Every server number given must be the same one.
  DWORD Chosen = 0;
  for (DWORD Candidate : {Server, serverOf(Tapelib), serverOf(Previous)}) {
    if (!Candidate)
      continue;
    if (Chosen && Candidate != Chosen)
      return NET_E_MISSING_ARGUMENT;
    Chosen = Candidate;
  }
  if (Chosen && !validServer(Chosen))
    return 16017;
  auto Qualifies = [Tapelib, Mask](const WalkEntry &E) {
    return (!Tapelib || E.Lib == Tapelib) && (!Mask || (E.Kind & Mask));
  };
  return walk<NetTapeCacheRecord>(Window, "Tape", TapeID, Previous, Chosen, Server || Tapelib, Qualifies);
}

DWORD KavoFirstNetworkTape(HWND Window, DWORD *TapeID, DWORD Tapelib, DWORD Server, DWORD Mask) {
  return tapeWalk(Window, TapeID, 0, Tapelib, Server, Mask);
}
DWORD KavoNextNetworkTape(HWND Window, DWORD *TapeID, DWORD Previous, DWORD Tapelib, DWORD Server, DWORD Mask) {
  return tapeWalk(Window, TapeID, Previous, Tapelib, Server, Mask);
}

static DWORD tapelibWalk(HWND Window, DWORD *TapelibID, DWORD Previous, DWORD Server) {
  if (!TapelibID)
    return NET_E_MISSING_ARGUMENT;
  *TapelibID = 0;
  DWORD Chosen = Server ? Server : serverOf(Previous);
  if (Chosen && !validServer(Chosen))
    return 16017;
  auto Qualifies = [](const WalkEntry &) { return true; };
  return walk<NetTapelibCacheRecord>(Window, "Tapelib", TapelibID, Previous, Chosen, Server != 0, Qualifies);
}

DWORD KavoFirstNetworkTapelib(HWND Window, DWORD *TapelibID, DWORD Server) {
  return tapelibWalk(Window, TapelibID, 0, Server);
}
DWORD KavoNextNetworkTapelib(HWND Window, DWORD *TapelibID, DWORD Previous, DWORD Server) {
  return tapelibWalk(Window, TapelibID, Previous, Server);
}

DWORD _KavoNetReadTapelibRecord(HWND, DWORD TapelibID, DWORD ServerID, TapelibInfo **Out) {
  if (!Out)
    return NET_E_MISSING_ARGUMENT;
  *Out = nullptr;
  if (!validServer(ServerID))
    return 16017;
  NetTapelibCacheRecord Record;
  if (DWORD R = findTapelibRecord(ServerID, TapelibID, Record))
    return R;
  ServerInfo Server;
  if (DWORD R = readServerInfo(ServerID, Server))
    return R;
  auto *Info = static_cast<TapelibInfo *>(std::calloc(1, sizeof(TapelibInfo)));
  constexpr size_t NameSize = 257;
  char *Name = static_cast<char *>(std::calloc(1, NameSize));
  if (!Info || !Name) {
    std::free(Info);
    std::free(Name);
    return 16020;
  }
  // The record's texts end within their fields; the host name comes first,
  // so a long cabinet name is what gets cut.
  std::string Host(Server.HostName, strnlen(Server.HostName, sizeof(Server.HostName)));
  std::string Cabinet(Record.Name, strnlen(Record.Name, sizeof(Record.Name)));
  std::string Full = Host + " - " + Cabinet;
  std::memcpy(Name, Full.data(), std::min(Full.size(), NameSize - 1));
  Info->TapelibID = Record.TapelibID;
  Info->TapelibName = Name;
  Info->CreateDate = Record.CreateDate;
  Info->LastModifiedDate = Record.LastModifiedDate;
  Info->IsSystemTapelib = Record.IsSystemTapelib;
  std::memcpy(Info->KeyCode, Record.KeyCode, strnlen(Record.KeyCode, sizeof(Record.KeyCode)));
  Info->ExtMediaMajor = Record.ExtMediaVersion[0];
  Info->ExtMediaMinor = Record.ExtMediaVersion[1];
  Info->ExtMediaBuild = Record.ExtMediaVersion[2];
  std::memcpy(Info->ExtMediaVersionText, Record.ExtMediaVersionText,
              strnlen(Record.ExtMediaVersionText, sizeof(Record.ExtMediaVersionText) - 1));
  *Out = Info;
  return 0;
}

// ---- Reservations --------------------------------------------------------------------------
//
// The reservations of all servers form one order: start date, then server
// number, then place in the server's cache. Each walk step takes the next
// one in that order, so every reservation is visited exactly once, also
// when several start at the same time.

namespace {
using ReserveKey = std::tuple<uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, DWORD, size_t>;
struct ReserveAt {
  ReserveKey Key;
  DWORD ID;
};
} // namespace

static ReserveKey keyOf(const KavoDateParts &D, DWORD Server, size_t Position) {
  return {D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second, Server, Position};
}

static DWORD allReservations(HWND Window, DWORD Server, std::vector<ReserveAt> &All) {
  std::vector<DWORD> Servers;
  if (Server) {
    Servers.push_back(Server);
  } else {
    uint16_t N = 0;
    for (DWORD R = KavoFirstServer(Window, &N); N; R = KavoNextServer(Window, &N, N)) {
      if (R)
        return R;
      Servers.push_back(N);
    }
  }
  for (DWORD N : Servers) {
    std::vector<NetReserveCacheRecord> Records;
    if (readCache(N, "Reserve", Records) != 0)
      continue; // a busy or missing cache skips the server
    for (size_t I = 0; I < Records.size(); ++I)
      if (Records[I].Valid)
        All.push_back({keyOf(Records[I].StartDate, N, I), Records[I].YoyakuID});
  }
  return 0;
}

DWORD KavoFirstNetworkReserve(HWND Window, DWORD *ReserveID, const KavoDateParts *After, DWORD Server) {
  if (!ReserveID)
    return NET_E_MISSING_ARGUMENT;
  *ReserveID = 0;
  if (Server && !validServer(Server))
    return 16017;
  KavoDateParts From = After ? *After : KavoDateParts{1971, 1, 1, 0, 0, 0, 0};
  std::vector<ReserveAt> All;
  if (DWORD R = allReservations(Window, Server, All))
    return R;
  // Strictly after the date: a key of the date with the largest server and place.
  ReserveKey Limit = keyOf(From, 0xFFFFFFFF, SIZE_MAX);
  const ReserveAt *Best = nullptr;
  for (const ReserveAt &A : All)
    if (A.Key > Limit && (!Best || A.Key < Best->Key))
      Best = &A;
  if (Best)
    *ReserveID = Best->ID;
  return 0;
}

DWORD KavoNextNetworkReserve(HWND Window, DWORD *ReserveID, DWORD Previous, DWORD Server) {
  if (!ReserveID)
    return NET_E_MISSING_ARGUMENT;
  *ReserveID = 0;
  DWORD PreviousServer = serverOf(Previous);
  if (!validServer(PreviousServer) || (Server && Server != PreviousServer && !validServer(Server)))
    return 16017;
  std::vector<ReserveAt> All;
  if (DWORD R = allReservations(Window, Server, All))
    return R;
  const ReserveAt *From = nullptr;
  for (const ReserveAt &A : All)
    if (A.ID == Previous && std::get<6>(A.Key) == PreviousServer) {
      From = &A;
      break;
    }
  if (!From)
    return 16022;
  const ReserveAt *Best = nullptr;
  for (const ReserveAt &A : All)
    if (A.Key > From->Key && (!Best || A.Key < Best->Key))
      Best = &A;
  if (Best)
    *ReserveID = Best->ID;
  return 0;
}
