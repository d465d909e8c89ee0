// The network client's shared objects of this process: the named mutexes,
// events and mappings every process of the machine opens under the same
// names, and the per-server events and thread of this process. Made by the
// network set-up (_KavoOpenNetworkCache) of the first database client of the
// process and kept until the last one closes.
#pragma once

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/kavo_records.h"

#include <string>

namespace vaultdb::net {

inline constexpr int MaxServers = 10;
inline constexpr DWORD NetLockWaitMs = 10000;

struct ServerObjects {
  CKavoMutex TapeMutex;    // "Global\VAULTDBNetworkTape%04d": the tape cache
  CKavoMutex TapelibMutex; // "Global\VAULTDBNetworkTapelib%04d"
  CKavoMutex ReserveMutex; // "Global\VAULTDBNetworkReserve%04d"
  CKavoMutex BuildMutex;   // "Global\VAULTDBNetworkCreateDB%04d": held by whoever builds the caches
  CKavoEvent Connected;    // "Global\VAULTDBNetworkConnect%04d": set while connecting or connected
  CKavoEvent Idle;         // this process runs no server thread for the number
  CKavoEvent Abort;        // asks this process's server thread to stop
  HANDLE Thread = nullptr;
};

// The server table as every process sees it in its mapping (776 bytes).
struct ServerTable {
  uint16_t Count;
  uint16_t NextSlot;
  uint8_t Used[MaxServers];
  uint8_t Padding[2];
  ServerInfo Entries[MaxServers];
};
static_assert(sizeof(ServerTable) == 776);
static_assert(offsetof(ServerTable, Entries) == 16);

// The registered servers (1444 bytes).
inline constexpr int MaxRegServers = 20;
struct RegServerTable {
  uint32_t Count;
  RegServerInfo Entries[MaxRegServers];
};
static_assert(sizeof(RegServerTable) == 1444);

// The watch table of remote tapes being recorded and read here (160 bytes).
struct UpdateNetworkTapeEntry {
  uint8_t Readers;
  uint8_t Padding1[3];
  uint32_t TapeID;
  uint32_t CheckTime;
  uint8_t WatchState; // 0 idle, 1 a watcher runs, 2 the recording ended
  uint8_t Padding2[3];
};
static_assert(sizeof(UpdateNetworkTapeEntry) == 16);

struct NetworkObjects {
  CKavoCriticalSection Lock; // the set-up and close of this process
  int Users = 0;
  bool Ready = false;
  std::string Folder;        // ...\VAULTDB\Network
  CKavoMutex RegMutex;       // "Global\VAULTDBRegServer"
  CKavoMutex ServerMutex;    // "Global\VAULTDBServer"
  CKavoMutex UpdateMutex;    // "Global\VAULTDBUpdateNetworkTape"
  CKavoFileMapping RegMapping;
  CKavoFileMapping ServerMapping;
  CKavoFileMapping UpdateMapping;
  ServerObjects Servers[MaxServers]; // index n - 1
};

NetworkObjects &networkObjects();
// The objects of server n (1 to 10), or null.
ServerObjects *serverObjects(DWORD ServerID);
bool validServer(DWORD ServerID);

// The cache file of server n: Kind "Tape", "Tapelib" or "Reserve".
std::string cacheFilePath(const char *Kind, DWORD ServerID);

// A locked, mapped view of a shared table for the life of the object.
template <class Table> class SharedTableView {
public:
  // 0, 16005 (the mutex was not obtained) or 16038 (no view).
  DWORD open(CKavoMutex &Mutex, CKavoFileMapping &Mapping, bool Write) {
    if (!Mutex.IsCreated() || !Mutex.Lock(NetLockWaitMs))
      return 16005;
    m_pMutex = &Mutex;
    m_pTable = static_cast<Table *>(
        m_View.Map(Mapping.GetHandle(), Write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, sizeof(Table)));
    return m_pTable ? 0 : 16038;
  }
  ~SharedTableView() {
    m_View.Unmap();
    if (m_pMutex)
      m_pMutex->Unlock();
  }
  Table *operator->() const { return m_pTable; }
  Table &operator*() const { return *m_pTable; }

private:
  CKavoMutex *m_pMutex = nullptr;
  CKavoFileView m_View;
  Table *m_pTable = nullptr;
};

} // namespace vaultdb::net

// The network set-up of a database client (FirstClient 1 for the first
// client of the machine) and the network close of KavoDBClose.
DWORD _KavoOpenNetworkCache(HWND Window, DWORD FirstClient);
DWORD _KavoCloseNetworkCache();
