// Opening a tape for reading or writing. The open reads the tape record into
// a new TapeInfo (the handle), applies the status rules, builds and opens the
// data-file chains, and then counts itself in the record: a writer sets
// Status 2, a reader adds to the packed PlayCounter. Several processes may
// read a tape while one writes it; the status rules keep writers to one.
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_writers.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/client_table.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_marker.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

namespace vaultdb {

DWORD openNoticeCode(uint32_t Type, DWORD Mode) {
  if (Type == 1)
    return Mode == OpenForWriting ? KAVO_BC_LIST_OPENED_WRITE : KAVO_BC_LIST_OPENED_READ;
  return Mode == OpenForWriting ? KAVO_BC_MOVIE_OPENED_WRITE : KAVO_BC_MOVIE_OPENED_READ;
}

DWORD closeNoticeCode(uint32_t Type, DWORD Mode) {
  if (Type == 1)
    return Mode == OpenForWriting ? KAVO_BC_LIST_CLOSED_WRITE : KAVO_BC_LIST_CLOSED_READ;
  return Mode == OpenForWriting ? KAVO_BC_MOVIE_CLOSED_WRITE : KAVO_BC_TAPE_CLOSED;
}

namespace {

// Owns a handle under construction; hands it out or frees it.
class HandleUnderway {
public:
  explicit HandleUnderway(TapeInfo *Tape) : Tape(Tape) {}
  ~HandleUnderway() { freeTapeInfo(Tape); }
  TapeInfo *operator->() const { return Tape; }
  TapeInfo &operator*() const { return *Tape; }
  TapeInfo *release() {
    TapeInfo *Out = Tape;
    Tape = nullptr;
    return Out;
  }

private:
  TapeInfo *Tape;
};

} // namespace

static DWORD markDamaged(uint32_t TapeID) {
  // The tape lock is held by the open: the record is changed in place.
  return updateTapeRecord(TapeID, [](TapeFields &Fields) -> DWORD {
    Fields.Status = 9;
    return KAVO_OK;
  });
}

static void deleteChain(KavoDataFile *Head) {
  for (KavoDataFile *Entry = Head; Entry; Entry = Entry->Next) {
    closeDataFile(*Entry);
    if (Entry->Path[0])
      DeleteFile(Entry->Path);
  }
}

// The status rules of a write open. Status 0 and 2 of a movie tape mean it
// was recorded (or is being recorded): a second recording is refused unless
// the library itself rewrites it.
static DWORD checkWriteStatus(TapeInfo &Tape, DWORD Internal) {
  bool List = Tape.Type == 1;
  switch (Tape.Status) {
  case 0:
  case 2:
    return List || Internal ? DWORD(KAVO_OK) : DWORD(KAVO_E_TAPE_RECORDED);
  case 3:
  case 4:
    return KAVO_OK;
  case 5:
    return List ? DWORD(KAVO_OK) : DWORD(KAVO_E_TAPE_NO_DATA);
  case 9:
    if (!List)
      return KAVO_E_TAPE_DAMAGED;
    Tape.Status = 0;
    return KAVO_OK;
  }
  return KAVO_E_TAPE_BAD_STATUS;
}

static DWORD checkReadStatus(const TapeInfo &Tape) {
  switch (Tape.Status) {
  case 0:
  case 2:
  case 5:
  case 9:
    return KAVO_OK;
  case 3:
  case 4:
    return Tape.Type == 1 ? DWORD(KAVO_OK) : DWORD(KAVO_E_TAPE_NO_DATA);
  }
  return KAVO_E_TAPE_BAD_STATUS;
}

static DWORD openListFile(TapeInfo &Tape, DataOpen How) {
  std::string Path;
  if (DWORD Result = capsuleFilePath(Tape.FolderID, Tape.VideoCapsuleID, "SPB", Path))
    return Result;
  KavoDataFile *Entry = newDataFile(Path);
  if (!Entry || !setTapeText(Tape.ListTapeFileName, Path)) {
    freeDataFileChain(Entry);
    return KAVO_E_NO_MEMORY;
  }
  appendDataFile(Tape.MovieFiles, Entry);
  Tape.CurrentMovieFile = Tape.MovieFiles;
  if (!openDataFileEntry(*Entry, How))
    return How == DataOpen::Read ? DWORD(KAVO_OK) : DWORD(KAVO_E_TABLE_CREATE);
  uint64_t Size = 0;
  if (How == DataOpen::Read && dataFileSize(Entry->Handle, Size))
    Entry->DataBytes = Entry->FileBytes = int64_t(Size);
  return KAVO_OK;
}

// The data files of a movie tape about to be recorded: the pre-allocated
// files of a timer recording, or new empty ones, all opened for writing.
static DWORD prepareMovieWrite(HWND Window, TapeInfo &Tape, DWORD Internal) {
  uint32_t TapeID = Tape.ID;
  if (Tape.Status == 4 || (Tape.Status == 0 && Internal)) {
    TapeInfo *Self = &Tape;
    if (DWORD Result = _KavoLoadTapeDataFiles(Window, TapeID, &Self)) {
      markDamaged(TapeID);
      return Result;
    }
    // A pre-allocated file holds no data yet: the recording starts at its
    // beginning, and the close cuts it back to what was written.
    if (Tape.Status == 4) {
      for (KavoDataFile *E : {Tape.MovieFiles, Tape.IndexFiles})
        for (; E; E = E->Next)
          E->DataBytes = 0;
    }
  }
  KavoDataFile *MadeMovie = nullptr;
  if (!Tape.MovieFiles) {
    if (DWORD Result = _KavoCreateTapeDataFile(Window, &Tape, 0, &MadeMovie)) {
      markDamaged(TapeID);
      return Result;
    }
  }
  if (!Tape.IndexFiles) {
    if (DWORD Result = _KavoCreateTapeDataFile(Window, &Tape, 1, nullptr)) {
      if (MadeMovie)
        deleteChain(Tape.MovieFiles);
      markDamaged(TapeID);
      return Result;
    }
  }
  Tape.CurrentMovieFile = Tape.MovieFiles;
  Tape.CurrentIndexFile = Tape.IndexFiles;
  for (KavoDataFile *Head : {Tape.MovieFiles, Tape.IndexFiles}) {
    for (KavoDataFile *E = Head; E; E = E->Next) {
      if (E->OwnsHandle)
        continue;
      if (!openDataFileEntry(*E, DataOpen::ReadWrite)) {
        deleteChain(Tape.MovieFiles);
        deleteChain(Tape.IndexFiles);
        return KAVO_E_FILE_OPEN;
      }
    }
  }
  uint32_t Now = nowSeconds();
  Tape.LastFlushTime = Tape.OpenCheckTime = Now;
  int64_t Free = 0;
  if (Tape.CurrentMovieFile && mediumFreeBytes(Tape.CurrentMovieFile->Path[0], Free) == 0)
    Tape.MediumFree = Free;
  Tape.OpenTime = Now;
  return KAVO_OK;
}

// Whether Window is registered with client type 2, whose reads the record
// counts apart in ReadCounter.
static bool isReadCountingClient(HWND Window) {
  NamedMutexUse ClientLock(ClientMutexName);
  if (ClientLock.Result() != 0)
    return false;
  std::vector<KavoClientRecord> Clients;
  if (readClientTable(Clients) != 0)
    return false;
  for (const KavoClientRecord &Client : Clients)
    if (Client.ClientWindow == uint32_t(uintptr_t(Window)))
      return Client.ClientType == 2;
  return false;
}

static DWORD prepareMovieRead(HWND Window, TapeInfo &Tape) {
  uint16_t SavedReadCounter = Tape.ReadCounter;
  Tape.ReadCounter = 0;
  if (isReadCountingClient(Window)) {
    if (uint32_t(SavedReadCounter) + 1 > ReadCounterMax)
      return KAVO_E_TAPE_TOO_MANY_READERS;
    Tape.ReadCounter = 1;
    if (DWORD Result = updateTapeRecord(Tape.ID, [&](TapeFields &Fields) -> DWORD {
          Fields.ReadCounter = SavedReadCounter + 1;
          return KAVO_OK;
        }))
      return Result;
  }
  // The record was read under the tape lock the open still holds. A tape
  // without files still opens; its reads report it.
  ListedFiles Listed;
  loadTapeDataFilesAt(Tape, {Tape.FolderID, Tape.VideoCapsuleID, Tape.Type, Tape.Status}, &Listed);
  // What the listing just looked at is not looked at again.
  auto exists = [&Listed](const char *Path) {
    auto Found = Listed.find(Path);
    return Found != Listed.end() ? Found->second : dataFileExists(Path);
  };
  // A stream whose file does not exist (an index that never received data)
  // has nothing to read: its reads say so. A file that exists must open.
  for (KavoDataFile *Head : {Tape.MovieFiles, Tape.IndexFiles}) {
    if (Head && exists(Head->Path) && !openDataFileEntry(*Head, DataOpen::Read)) {
      _KavoTruncateDataFile(Window, Tape.MovieFiles, 0);
      _KavoTruncateDataFile(Window, Tape.IndexFiles, 0);
      return KAVO_E_DATA_FILE_READ_OPEN;
    }
  }
  Tape.CurrentMovieFile = Tape.MovieFiles;
  Tape.CurrentIndexFile = Tape.IndexFiles;
  return KAVO_OK;
}

// The part of the open that runs under the tape lock.
static DWORD openLocal(HWND Window, TapeInfo *&Out, DWORD TapeID, DWORD Mode, DWORD Notice, DWORD KeepListData,
                       const char *Password, DWORD Internal) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Read = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Read))
    return Result;
  HandleUnderway Tape(Read);
  bool List = Tape->Type == 1;
  if (!Internal) {
    if (Password && Mode == OpenForWriting && !List)
      return KAVO_E_TAPE_PASSWORD_WRITE;
    if (List && Tape->Status == 2)
      return KAVO_E_LIST_BEING_WRITTEN;
    if (List && Tape->ReadCounter != 0 && Mode == OpenForWriting)
      return KAVO_E_LIST_BEING_READ;
  }
  Tape->OpenMode = Mode;

  if (Mode == OpenForWriting) {
    if (Tape->WriteProtected)
      return KAVO_E_FOLDER_READ_ONLY;
    uint32_t StatusRead = Tape->Status;
    if (DWORD Result = checkWriteStatus(*Tape, Internal))
      return Result;
    if (!KeepListData) {
      if (StatusRead == 3 || (List && (StatusRead == 0 || StatusRead == 2)))
        _KavoDeleteSuffixFiles(Window, TapeID);
      if (List && (StatusRead == 0 || StatusRead == 2))
        _KavoRefreshTapeReferences(Window, TapeID);
    }
    if (DWORD Result = List ? openListFile(*Tape, DataOpen::ReadWriteAlways) : prepareMovieWrite(Window, *Tape, Internal))
      return Result;
  } else {
    if (DWORD Result = checkReadStatus(*Tape))
      return Result;
    const char *Stored = Tape->Password ? Tape->Password : "";
    if (*Stored && ((!Password && !Internal) || (Password && !tapePasswordMatches(Stored, Password))))
      return KAVO_E_TAPE_PASSWORD;
    Tape->PlayCounter = 0;
    if (DWORD Result = List ? openListFile(*Tape, DataOpen::Read) : prepareMovieRead(Window, *Tape))
      return Result;
  }

  // Count the open in the record. A reader adds 256 (and 1 more when it
  // plays); the four digits of the field hold at most 39 read handles, and a
  // further reader is refused rather than written wider than the field.
  uint16_t NewPlayCounter = 0;
  // The writer's marker comes before the mark "being recorded", so that a
  // tape being recorded always names the process that records it.
  DWORD Result = Mode == OpenForWriting ? markTapeWriter(TapeID) : DWORD(KAVO_OK);
  if (!Result)
    Result = updateTapeRecord(TapeID, [&](TapeFields &Fields) -> DWORD {
    if (Mode == OpenForWriting) {
      Fields.Status = 2;
      return KAVO_OK;
    }
    uint32_t Counter = uint32_t(Fields.PlayCounter) + 256 + (Notice ? 1 : 0);
    if (Counter > PlayCounterMax)
      return KAVO_E_TAPE_TOO_MANY_READERS;
    if (Notice)
      Fields.NotPlayed = 0;
    Fields.PlayCounter = int32_t(Counter);
    NewPlayCounter = uint16_t(Counter);
    return KAVO_OK;
  });
  if (Result) {
    if (Mode == OpenForWriting)
      clearTapeWriter(TapeID);
    _KavoTruncateDataFile(Window, Tape->MovieFiles, 0);
    _KavoTruncateDataFile(Window, Tape->IndexFiles, 0);
    if (Mode == OpenForReading && Tape->ReadCounter)
      updateTapeRecord(TapeID, [](TapeFields &Fields) -> DWORD {
        Fields.ReadCounter = Fields.ReadCounter > 0 ? Fields.ReadCounter - 1 : 0;
        return KAVO_OK;
      });
    return Result;
  }
  if (Mode == OpenForReading)
    Tape->PlayCounter = NewPlayCounter;
  Out = Tape.release();
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoOpenTapeCore(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode, DWORD Notice, DWORD KeepListData,
                        const char *Password, DWORD Internal) {
  if (!Tape)
    return KAVO_E_MISSING;
  *Tape = nullptr;
  if (!Internal) {
    bool Moving = false;
    if (DWORD Result = checkTapeMovingMarker(TapeID, Moving))
      return Result;
    if (Moving)
      return KAVO_E_TAPE_MOVING;
  }
  if (serverNumberOf(TapeID) != 0) {
    TapeInfo *Remote = nullptr;
    if (DWORD Result = openRemoteTape(Window, TapeID, Mode, Notice, Password, Internal, &Remote))
      return Result;
    Remote->OpenMode = Mode;
    Remote->CurrentMovieFile = Remote->MovieFiles;
    Remote->CurrentIndexFile = Remote->IndexFiles;
    Remote->ID = TapeID;
    if (Notice) {
      if (DWORD Result = _KavoBroadcast(Window, openNoticeCode(Remote->Type, Mode), TapeID)) {
        // Nobody will close what the caller never gets: give it back to the
        // server now, or it stays open there for the session's life.
        closeRemoteTape(Window, Remote, Notice);
        return Result;
      }
    }
    *Tape = Remote;
    return KAVO_OK;
  }
  bool Local = TapeID >= 1 && TapeID <= KAVO_LOCAL_TAPE_ID_MAX;
  if (!Local && (TapeID < KAVO_EXT_TAPELIB_BASE || TapeID > 59000))
    return KAVO_E_BAD_TAPE_ID;
  if (Mode != OpenForReading && Mode != OpenForWriting)
    return KAVO_E_TAPE_BAD_MODE;
  if (!Local)
    return openExternalTape(Window, TapeID, Mode, Tape);

  // A tape left being recorded by a process that died opens repaired.
  if (Local)
    repairIfWriterGone(Window, TapeID);
  TapeInfo *Opened = nullptr;
  if (DWORD Result = openLocal(Window, Opened, TapeID, Mode, Notice, KeepListData, Password, Internal))
    return Result;
  *Tape = Opened;
  if (!Notice)
    return KAVO_OK;
  // The handle is handed out even when only the notice failed; the caller
  // closes it like any other.
  return _KavoBroadcast(Window, openNoticeCode(Opened->Type, Mode), TapeID);
}

static DWORD openExport(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode, DWORD Notice, const char *Password) {
  DWORD Result = _KavoOpenTapeCore(Window, Tape, TapeID, Mode, Notice, 0, Password, 0);
  if (Tape && *Tape)
    (*Tape)->PlayCounter = playersOnly((*Tape)->PlayCounter);
  return Result;
}

DWORD KavoOpenTape(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode) {
  return openExport(Window, Tape, TapeID, Mode, 0, nullptr);
}

DWORD KavoOpenTapeWithNotice(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode) {
  return openExport(Window, Tape, TapeID, Mode, 1, nullptr);
}

DWORD KavoOpenAccessRestrictedTape(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode, const char *Password) {
  return openExport(Window, Tape, TapeID, Mode, 0, Password ? Password : "");
}

DWORD KavoOpenAccessRestrictedTapeWithNotice(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode,
                                             const char *Password) {
  return openExport(Window, Tape, TapeID, Mode, 1, Password ? Password : "");
}
