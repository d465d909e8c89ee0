// Deleting the movie data of a recorded tape while its index data stays, so
// that its scenes can still be shown (Status 5).
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

using namespace vaultdb;

// Removes a tape's movie files in three stages: the tape's state is checked, the files are
// deleted, then the table record and the SVD record file are brought in line. A tape of another
// server is handed on before any of this. Check, deletion and table update share one hold of the
// tape lock, so no other holder can change the tested state in between. Status 5 is itself refused
// here, so a second call on the same tape ends at this check.
static DWORD checkMovieDeletable(const TapeInfo &Tape) {
  if (Tape.Type == 1)
    return KAVO_E_TAPE_IS_LIST;
  if (Tape.Status >= 2 && Tape.Status <= 5)
    return KAVO_E_TAPE_RECORDING;
  if (Tape.PlayCounter != 0)
    return KAVO_E_TAPE_OPEN_READING;
  if (Tape.ListTapeIDListCounter != 0)
    return KAVO_E_TAPE_REFERRED;
  if (Tape.ReadCounter != 0)
    return KAVO_E_TAPE_READ_BY_TYPE2;
  if (Tape.Type != 0 || Tape.WriteProtected)
    return KAVO_E_TAPE_NOT_DELETABLE;
  return KAVO_OK;
}

DWORD KavoDeleteMovieData(HWND Window, DWORD TapeID) {
  if (serverNumberOf(TapeID) != 0)
    return deleteRemoteMovieData(Window, TapeID);
  TapeInfo *Tape = nullptr;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
      return Result;
    DWORD Result = checkMovieDeletable(*Tape);
    if (Result == 0)
      Result = _KavoLoadTapeDataFiles(Window, TapeID, &Tape);
    for (KavoDataFile *Entry = Result ? nullptr : Tape->MovieFiles; Entry; Entry = Entry->Next) {
      closeDataFile(*Entry);
      // A file that is already gone counts as deleted; only one that still exists after the failed
      // call is an error.
      if (!DeleteFile(Entry->Path) && dataFileExists(Entry->Path))
        Result = KAVO_E_DATA_FILE_OPEN;
    }
    freeDataFileChain(Tape->MovieFiles);
    Tape->MovieFiles = Tape->CurrentMovieFile = nullptr;
    // The table record changes only when no file is left over.
    if (Result == 0)
      Result = updateTapeRecord(TapeID, [](TapeFields &Fields) -> DWORD {
        Fields.MovieSize = 0;
        Fields.Status = 5;
        Fields.LastModifiedDate = nowDateParts();
        return KAVO_OK;
      });
    if (Result) {
      freeTapeInfo(Tape);
      return Result;
    }
  }
  // The record file mirrors the record; the index data and its size stay.
  Tape->Status = 5;
  // Both size pairs are set because the record file writer picks MovieBytes and IndexBytes for an
  // SDB file, MovieSize and IndexInfoSize otherwise.
  Tape->MovieSize = Tape->MovieBytes = 0;
  Tape->IndexBytes = Tape->IndexInfoSize;
  std::string Path;
  DWORD Result = capsuleFilePath(Tape->FolderID, Tape->VideoCapsuleID, "SVD", Path);
  if (Result == 0)
    Result = _KavoWriteTapeRecordFile(Window, Path.c_str(), Tape);
  freeTapeInfo(Tape);
  return Result;
}
