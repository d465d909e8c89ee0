#include "vaultdb/core/db_session.h"
#include "vaultdb/tapes/tape_writers.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/kavo_registry.h"
#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/drive_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/copy/copy_intent.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/extmedia/ext_media_table.h"
#include "vaultdb/network/net_objects.h"
#include "platform/kernel/messagebox.h"
#include "vaultdb/vaultdb.h"

#include <atomic>
#include <mutex>

namespace vaultdb {

struct SessionState {
  std::atomic<DWORD> ClientType{0xFFFF};
  std::mutex Mutex; // guards Settings and FirstClientMarker
  SessionSettings Settings;
  // Created by the first KavoDBInitialize of the process and kept open while
  // the library is loaded: whether it already existed tells whether another
  // process of the machine got here first.
  CKavoMutex FirstClientMarker;
};

// Lives as long as the process (see the table locks): never destroyed.
static void closeSessionObjects();
static SessionState &session() {
  static SessionState *State = [] {
    keepsProcessObjects(closeSessionObjects);
    return new SessionState;
  }();
  return *State;
}

static void closeSessionObjects() {
  std::lock_guard<std::mutex> Guard(session().Mutex);
  session().FirstClientMarker.Close();
}

DWORD processClientType() { return session().ClientType.load(); }

SessionSettings sessionSettings() {
  std::lock_guard<std::mutex> Guard(session().Mutex);
  return session().Settings;
}

static void readSettings() {
  CKavoRegistryKey Key;
  Key.SetKey("Corvane Corporation", "Tavisk", "");
  SessionSettings Settings;
  if (!Key.QueryString("VAULTDBPath", Settings.Root))
    Settings.Root = DefaultDatabaseRoot;
  Settings.Root = Settings.Root.substr(0, MAX_PATH);
  if (!Key.QueryString("QvxGCPath", Settings.GenreFilePath))
    Settings.GenreFilePath = DefaultGenreFilePath;
  if (Settings.Root.size() >= 2 && Settings.Root[1] == ':') {
    Settings.RootDrive = Settings.Root.substr(0, 2);
    Settings.RootDriveLetter = Settings.Root.substr(0, 1);
  }
  std::lock_guard<std::mutex> Guard(session().Mutex);
  session().Settings = Settings;
}

// Decides, under the set-up lock, whether this caller is the first client
// of the machine: only the call that creates the marker can be.
static bool claimFirstClient() {
  std::lock_guard<std::mutex> Guard(session().Mutex);
  CKavoMutex &Marker = session().FirstClientMarker;
  if (Marker.IsCreated())
    return false;
  CKavoSecurityAttributes Everyone(KavoMutexAccessMask);
  if (!Marker.Create(FALSE, "Global\\VAULTDBIsFirstClient", Everyone.Get()))
    return false;
  return !Marker.AlreadyExisted();
}

static void dropFirstClientMarker() {
  std::lock_guard<std::mutex> Guard(session().Mutex);
  session().FirstClientMarker.Close();
}

// The tape table must be of the library's version: a missing one is made,
// an older one is converted once the user agrees.
static DWORD checkTapeTableVersion(HWND Window) {
  DWORD Result = _KavoUpgradeTapeTable(Window, 0);
  if (Result == 0)
    return KAVO_OK;
  if (Result != KAVO_E_TABLE_OLDER)
    return KAVO_E_SETUP_FAILED;
  static constexpr const char *Prompt =
      "Vidmoraに関連する内部データベースを更新します。これを行わないと、Vidmoraはご利用できません。";
  if (MessageBox(Window, Prompt, "Vidmora", MB_OKCANCEL) != IDOK)
    return KAVO_E_SETUP_FAILED;
  return _KavoUpgradeTapeTable(Window, 1) == 0 ? KAVO_OK : KAVO_E_SETUP_FAILED;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoSetUpClient(HWND Window, DWORD ClientType, DWORD FirstClient) {
  _KavoBuildDbPaths(sessionSettings().Root.c_str());

  if (DWORD Result = checkTapeTableVersion(Window))
    return Result;

  if (_KavoOpenReserveTable(Window) != 0)
    return KAVO_E_SETUP_FAILED;

  {
    NamedMutexUse ClientLock(ClientMutexName);
    if (ClientLock.Result() != 0)
      return KAVO_E_SETUP_LOCK_TIMEOUT;
    if (_KavoPurgeClientTable(Window, ClientType) != 0)
      return KAVO_E_SETUP_FAILED;
  }
  {
    TableLockGuard MediaLock(LockMedia);
    if (!MediaLock.Taken())
      return KAVO_E_SETUP_LOCK_TIMEOUT;
    if (_KavoEnsureMediaTable(Window) != 0)
      return KAVO_E_SETUP_FAILED;
  }
  {
    TableLockGuard DriveLock(LockDrive);
    if (!DriveLock.Taken())
      return KAVO_E_SETUP_LOCK_TIMEOUT;
    if (_KavoEnsureDriveTable(Window, FirstClient) != 0)
      return KAVO_E_SETUP_FAILED;
  }
  if (_KavoCheckFolderTable(Window, FirstClient) != 0)
    return KAVO_E_SETUP_FAILED;
  if (_KavoCheckCapsuleList(Window, FirstClient) != 0)
    return KAVO_E_SETUP_FAILED;
  {
    // A failed start-of-session pass does not keep a client out: the tapes
    // it could not repair stay as they were.
    TableLockGuard TapeLock(LockTape);
    if (TapeLock.Taken())
      _KavoCheckTapeTableOnStart(Window, FirstClient);
  }
  // Other clients live on, but a recording process among the clients
  // purged above may have died: its tapes are repaired now, not at the
  // next start of the machine.
  if (!FirstClient)
    repairTapesOfGoneWriters(Window);
  {
    TableLockGuard CabinetLock(LockTapelib);
    if (!CabinetLock.Taken())
      return KAVO_E_SETUP_LOCK_TIMEOUT;
    if (_KavoEnsureCabinetTable(Window) != 0)
      return KAVO_E_SETUP_FAILED;
  }

  {
    NamedMutexUse ClientLock(ClientMutexName);
    if (ClientLock.Result() != 0)
      return KAVO_E_SETUP_LOCK_TIMEOUT;
    if (_KavoAddClient(Window, Window, ClientType) != 0)
      return KAVO_E_SETUP_FAILED;
  }
  addClientRegistration(Window);

  if (DWORD Result = _KavoOpenExtMediaTable(Window))
    return Result;

  if (FirstClient) {
    // New tapes must not go to a folder whose directory is gone.
    std::string DefaultDirectory;
    FolderTableHeader Header;
    if (readFolderHeader(Header) == 0 && folderPath(Header.DefaultFolder, DefaultDirectory) == 0 &&
        !tableStore().isDirectory(DefaultDirectory))
      KavoSetDefaultCabinet(Window, 2);
    _KavoSetUpFirstClientFolders(Window); // a demo folder that fails to register stays out
    // The pass over all tapes follows here.
  }
  _KavoCheckFoldersOnStart(Window, FirstClient); // a folder that cannot be checked stays as it is
  // Deletes and creates that a kill cut short are finished, and the cabinet
  // lists they left behind put right; what cannot be checked stays.
  _KavoFinishCutOperations(Window, FirstClient);
  _KavoCheckCabinetMembersOnStart(Window, FirstClient);
  _KavoResetStaleOpenStates(Window, FirstClient); // a tape that cannot be reset stays as it was
  _KavoLoadAllReserveFolders(Window, FirstClient);
  // Copies and moves that a kill cut short are taken back or finished once
  // the creates they began are tapes and the timer recordings they may have
  // rebound are loaded.
  _KavoFinishCutCopies(Window, FirstClient);
  _KavoOpenNetworkCache(Window, FirstClient); // without a network the local database still works
  return KAVO_OK;
}

DWORD KavoDBInitialize(HWND Window, DWORD ClientType) {
  session().ClientType.store(ClientType);
  createTableLocks();
  readSettings();
  {
    std::string Root = sessionSettings().Root;
    if (!tableStore().isDirectory(Root))
      _KavoCreateDirectoryEveryone(Root.c_str()); // a failure shows up when the tables are opened
  }
  if (_KavoLockTable(Window, LockInitialize, ClientType) != 0)
    return KAVO_E_SETUP_LOCK_TIMEOUT;
  bool First = claimFirstClient();
  DWORD Result = _KavoSetUpClient(Window, ClientType, First ? 1 : 0);
  if (Result != 0) {
    // A later call of this process creates the marker again and decides anew.
    dropFirstClientMarker();
    _KavoUnlockTable(Window, LockInitialize);
    return Result;
  }
  _KavoUnlockTable(Window, LockInitialize);
  _KavoBroadcast(Window, KAVO_BC_CLIENT_JOINED, 0);
  return KAVO_OK;
}

DWORD KavoDBClose(HWND Window) {
  KavoClientRegistration Entry;
  if (clientRegistrationsEmpty()) {
    reportError("クライアント情報が無いぞ on DBClose\n");
    return KAVO_E_NOT_REGISTERED;
  }
  if (_KavoFindClientRegistration(Window, &Entry) != 0) {
    reportError("クライアント情報を見つけられなかった on DBClose\n");
    return KAVO_E_NOT_REGISTERED;
  }
  {
    NamedMutexUse ClientLock(ClientMutexName);
    if (ClientLock.Result() != 0)
      return KAVO_E_CLIENT_LOCK_TIMEOUT;
    if (!removeClientRegistration(Window))
      return KAVO_E_NOT_REGISTERED;
    // A failed removal leaves a stale record, which the next purge removes.
    _KavoRemoveClient(Window);
  }
  _KavoBroadcast(Window, KAVO_BC_CLIENT_LEFT, 0);
  _KavoClearClientList();
  _KavoCloseNetworkCache();
  _KavoCloseReserveTable(Window);
  return KAVO_OK;
}
