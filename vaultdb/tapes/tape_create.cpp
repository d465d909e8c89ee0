// Creating and deleting tapes.
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/core/kavo_ids.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_writers.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vaultdb;

DWORD KavoCreateTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator, DWORD Type,
                     DWORD Quality) {
  if (!TapeID)
    return KAVO_E_MISSING;
  *TapeID = 0;
  if (serverNumberOf(CabinetID) != 0)
    return createRemoteTape(Window, TapeID, Name, CabinetID, Quality);
  return _KavoRegisterTape(Window, TapeID, Name, CabinetID, Creator, Type, Quality, nullptr);
}

// Leaves room for "-NNNN" after the name.
static constexpr size_t SuffixedNameMax = 251;

DWORD KavoCreateTapeWithSuffix(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator,
                               DWORD Type, DWORD Quality) {
  if (!Name)
    return KAVO_E_NAME_EMPTY;
  if (serverNumberOf(CabinetID) == 0 && std::strlen(Name) > SuffixedNameMax)
    return KAVO_E_NAME_TOO_LONG;
  DWORD Result = KavoCreateTape(Window, TapeID, Name, CabinetID, Creator, Type, Quality);
  for (int N = 1; Result == KAVO_E_TAPE_NAME_TAKEN && N <= int(KAVO_LOCAL_TAPE_ID_MAX); ++N) {
    char Suffixed[300];
    std::snprintf(Suffixed, sizeof Suffixed, "%s-%04d", Name, N);
    Result = KavoCreateTape(Window, TapeID, Suffixed, CabinetID, Creator, Type, Quality);
  }
  return Result;
}

// The refusals of a delete, checked on the full record before anything is
// changed. A new or pre-allocated tape loses its timer recording with it,
// unless that starts within 3 minutes. The reservations are looked at
// before the tape lock is taken: their locks come first in the lock order.
static DWORD checkDeletable(HWND Window, const TapeInfo &Tape, DWORD Force, bool Reservations) {
  if (!Force) {
    if (Tape.WriteProtected)
      return KAVO_E_FOLDER_READ_ONLY;
    if (Tape.PlayCounter != 0)
      return KAVO_E_TAPE_OPEN_READING;
    if (Tape.Status == 2)
      return KAVO_E_TAPE_RECORDING;
  }
  if (Reservations && (Tape.Status == 3 || Tape.Status == 4)) {
    DWORD ReserveID = 0;
    int64_t Start = 0;
    if (firstReservationOfTape(Window, Tape.ID, ReserveID, Start) == 0 && ReserveID) {
      int64_t Now = int64_t(nowSeconds());
      if (!Force && Start - Now >= 0 && Start - Now < 180)
        return KAVO_E_TAPE_RESERVE_SOON;
      deleteReservationForced(Window, ReserveID);
    }
  }
  if (Tape.ListTapeIDListCounter != 0)
    return KAVO_E_TAPE_REFERRED;
  if (!Force && Tape.ReadCounter != 0)
    return KAVO_E_TAPE_READ_BY_TYPE2;
  return KAVO_OK;
}

static DWORD handleReservations(HWND Window, DWORD TapeID, DWORD Force) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Tape))
    return Result;
  DWORD Result = checkDeletable(Window, *Tape, Force, true);
  freeTapeInfo(Tape);
  return Result;
}

static DWORD deleteLocal(HWND Window, DWORD TapeID, DWORD Force) {
  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TableLockGuard CabinetLock(LockTapelib);
  if (!CabinetLock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  if (Header.Index[TapeID - 1] == TapeIndexFree)
    return KAVO_E_TAPE_UNUSED;
  Header.Index[TapeID - 1] = TapeIndexFree;
  TapeInfo *Read = nullptr;
  DWORD ReadResult = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Read);
  // A forced delete needs nothing that only the record file holds: a
  // record file that cannot be read must not keep a tape alive.
  if (ReadResult && Force)
    ReadResult = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Read);
  if (ReadResult)
    return ReadResult;
  uint32_t Folder = Read->FolderID, Capsule = Read->VideoCapsuleID, Cabinet = Read->libID, Type = Read->Type;
  bool BeingRecorded = Read->Status == 2 || Read->cStatus == 'W';
  DWORD Result = checkDeletable(Window, *Read, Force, false);
  freeTapeInfo(Read);
  if (Result)
    return Result;
  _KavoRefreshTapeReferences(Window, TapeID);
  FolderRecord FolderRead;
  if (DWORD Result = readFolderRecord(Folder, FolderRead))
    return Result;
  if (FolderRead.IsReadOnly && !Force)
    return KAVO_E_FOLDER_READ_ONLY;
  // The files the tape's entry names go only when no other tape's entry
  // names them too: an edited list could point this entry at them.
  bool Shared = true;
  if (capsuleFilesShared(Folder, Capsule, TapeID, Shared) != KAVO_OK)
    Shared = true;
  std::vector<std::string> Files;
  static const std::vector<const char *> MovieFiles = {"MPG", "SSX", "SVD"}, ListFiles = {"SPB", "SVD"};
  for (const char *Extension : Type == 0 ? MovieFiles : ListFiles) {
    std::string Path;
    if (!Shared && capsuleFilePath(Folder, Capsule, Extension, Path) == 0)
      Files.push_back(Path);
  }

  // The record file goes first: it is what a folder refresh would bring
  // the tape back from. A kill after it leaves a tape whose capsule has no
  // record file, which the start-up check removes with its entries and
  // files. The data files go next, while the tape still names them: once
  // its slot is free nothing would.
  std::string RecordFile;
  if (!Shared && capsuleFilePath(Folder, Capsule, "SVD", RecordFile) == 0)
    tableStore().remove(RecordFile);
  for (const std::string &Path : Files)
    if (Path != RecordFile)
      removeDataFile(Path); // a file that is already gone is no failure
  {
    auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
    if (!File)
      return KAVO_E_TABLE_OPEN;
    Header.CurrentCount = uint16_t(Header.CurrentCount ? Header.CurrentCount - 1 : 0);
    if (DWORD Result = writeTapeTableHeader(*File, Header))
      return Result;
    if (DWORD Result = writeTapeRecord(*File, TapeID, TapeFields{}))
      return Result;
  }
  // A writer still at work keeps its files open (they stay until it
  // closes) and learns from its marker's going that the tape is gone.
  if (BeingRecorded)
    clearTapeWriter(TapeID);
  removeCabinetMember(Cabinet, TapeID);
  removeCapsuleEntry(Folder, Capsule);
  return KAVO_OK;
}

DWORD KavoDeleteTape(HWND Window, DWORD TapeID, DWORD Force) {
  if (serverNumberOf(TapeID) != 0) {
    if (DWORD Result = deleteRemoteTape(Window, TapeID, Force))
      return Result;
    return _KavoBroadcast(Window, KAVO_BC_TAPE_DELETED, TapeID);
  }
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX) {
    char Letter = 0;
    if (!_KavoTapeIDToDrive(TapeID, &Letter))
      return KAVO_E_BAD_TAPE_ID;
    return deleteExternalTape(Window, TapeID);
  }
  // A tape whose writer died is no longer being recorded.
  repairIfWriterGone(Window, TapeID);
  if (DWORD Result = handleReservations(Window, TapeID, Force))
    return Result;
  if (DWORD Result = deleteLocal(Window, TapeID, Force))
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_DELETED, TapeID);
}
