// Positions in an open tape's data: seeks, tells and a reader's reload of
// its readable sizes and file chains.
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_data.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/writer_progress.h"
#include "vaultdb/vaultdb.h"

using namespace vaultdb;

// Takes a light reading of the tape into Fresh under the tape lock, releases the lock, then loads
// the file chains into the caller's Tape. Fresh is freed whether or not the chains loaded.
DWORD KavoReloadFileList(HWND Window, TapeInfo *Tape) {
  if (!Tape)
    return KAVO_E_MISSING;
  TapeInfo *Fresh = nullptr;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readTapeInfo(Window, Tape->ID, TapeReadDepth::Light, &Fresh))
      return Result;
  }
  // Noted before the load so that a stream already standing in an entry keeps it; one without a
  // current entry starts at the head of its chain.
  KavoDataFile *Movie = Tape->CurrentMovieFile, *Index = Tape->CurrentIndexFile;
  DWORD Result = _KavoLoadTapeDataFiles(Window, Tape->ID, &Tape);
  // Sizes and states go over only with chains that loaded, so that Tape does not announce bytes
  // its file list lacks.
  if (Result == 0) {
    Tape->cStatus = Fresh->cStatus;
    Tape->Status = Fresh->Status;
    Tape->assignedTotalMovieSize = Fresh->assignedTotalMovieSize;
    Tape->assignedTotalIndexInfoSize = Fresh->assignedTotalIndexInfoSize;
  }
  Tape->CurrentMovieFile = Movie ? Movie : Tape->MovieFiles;
  Tape->CurrentIndexFile = Index ? Index : Tape->IndexFiles;
  freeTapeInfo(Fresh);
  return Result;
}

namespace {

struct SeekRules {
  bool Movie;           // the movie chain, else the index chain
  DWORD OutOfRange;     // 2008 movie, 2011 index
  bool EndInclusive;    // an entry holds its end offset too (movie data)
};

// The entry of the chain that holds Target, and where it starts; counted by
// DataBytes for a writer (what it wrote), FileBytes for a reader.
KavoDataFile *entryHolding(KavoDataFile *Head, int64_t Target, bool Writer, bool EndInclusive, int64_t &Start) {
  Start = 0;
  for (KavoDataFile *Entry = Head; Entry; Entry = Entry->Next) {
    int64_t Size = Writer ? Entry->DataBytes : Entry->FileBytes;
    int64_t End = Start + Size;
    // With entries of 100 and 50 bytes, Target 100 gives the first entry at its end when
    // EndInclusive is set, else the second with Start 100. Target 150 gives the second entry or
    // null in the same way.
    if (Target < End || (EndInclusive && Target == End))
      return Entry;
    Start = End;
  }
  return nullptr;
}

// Works out the target from the origin, checks it against what may be reached, finds its entry and
// moves the file handle there. Position is a reference into Tape and is set last, so a refused
// seek leaves it as it was.
DWORD seekChain(HWND Window, TapeInfo &Tape, int64_t Offset, DWORD Origin, const SeekRules &Rules) {
  bool Writer = Tape.OpenMode == OpenForWriting;
  int64_t &Position = Rules.Movie ? Tape.MoviePos : Tape.IndexPos;
  int64_t Target = 0;
  switch (Origin) {
  case 0:
    Target = Offset;
    break;
  case 1:
    Target = Position + Offset;
    break;
  case 2:
    if (Writer)
      return KAVO_E_BAD_ORIGIN;
    // The offset counts back from the end here: 1000 readable bytes and offset 100 give 900.
    Target = (Rules.Movie ? Tape.assignedTotalMovieSize : Tape.assignedTotalIndexInfoSize) - Offset;
    break;
  default:
    return KAVO_E_BAD_ORIGIN;
  }
  if (Target < 0)
    return KAVO_E_NEGATIVE_SEEK;
  if (Writer) {
    if (Target >= (Rules.Movie ? Tape.MovieBytes : Tape.IndexBytes))
      return Rules.OutOfRange;
  } else {
    // Comes before the range checks and before the chain head is taken, since both rest on what a
    // reload may renew.
    reloadWhenDue(Window, Tape, false);
    // A reader following a recording may stand beyond the last stamp.
    if (Target > (Rules.Movie ? Tape.assignedTotalMovieSize : Tape.assignedTotalIndexInfoSize) &&
        Tape.cStatus == 'W')
      followWriterProgress(Tape);
    // Tested again because following the writer may have raised the total. A target equal to the
    // total passes; entryHolding then accepts it for movie data, but not for index data whose
    // files end there.
    if (Target > (Rules.Movie ? Tape.assignedTotalMovieSize : Tape.assignedTotalIndexInfoSize))
      return Rules.OutOfRange;
  }
  KavoDataFile *Head = Rules.Movie ? Tape.MovieFiles : Tape.IndexFiles;
  KavoDataFile *&Current = Rules.Movie ? Tape.CurrentMovieFile : Tape.CurrentIndexFile;
  int64_t Start = 0;
  KavoDataFile *Entry = entryHolding(Head, Target, Writer, Rules.EndInclusive, Start);
  if (!Entry)
    return Rules.OutOfRange;
  // A writer's entries keep their handles, so a change of entry only rewinds the old one; a reader
  // closes the old entry and opens the new.
  if (Entry != Current) {
    if (Current && Current->Handle)
      setDataFilePosition(Current->Handle, 0);
    if (!Writer) {
      if (Current)
        closeDataFile(*Current);
      if (!openDataFileEntry(*Entry, DataOpen::Read))
        return Rules.OutOfRange;
    }
    Current = Entry;
  }
  // The handle wants an offset within its own file: with a first file of 1000 bytes, target 1200
  // becomes 200 in the second.
  if (!Entry->Handle || !setDataFilePosition(Entry->Handle, uint64_t(Target - Start)))
    return Rules.OutOfRange;
  Position = Target;
  return KAVO_OK;
}

DWORD seekExport(HWND Window, bool Movie, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin, TapeInfo *Tape) {
  if (!Tape)
    return KAVO_E_MISSING;
  if (Tape->Type != 0)
    return KAVO_E_MISSING;
  int64_t Offset = int64_t(joinHalves(OffsetLow, OffsetHigh));
  if (serverNumberOf(Tape->ID) != 0) {
    DWORD Result = seekRemoteData(Window, Movie ? RemoteStream::Movie : RemoteStream::Index, Offset, Origin, Tape);
    if (Result)
      return Result;
    int64_t &Position = Movie ? Tape->MoviePos : Tape->IndexPos;
    if (Origin == 0)
      Position = Offset;
    else if (Origin == 1)
      Position += Offset;
    return KAVO_OK;
  }
  SeekRules Rules = Movie ? SeekRules{true, KAVO_E_MOVIE_SEEK, true} : SeekRules{false, KAVO_E_INDEX_SEEK, false};
  return seekChain(Window, *Tape, Offset, Origin, Rules);
}

} // namespace

DWORD KavoSeekTapeMovieData(HWND Window, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin, TapeInfo *Tape) {
  return seekExport(Window, true, OffsetLow, OffsetHigh, Origin, Tape);
}

DWORD KavoSeekTapeIndexInfo(HWND Window, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin, TapeInfo *Tape) {
  return seekExport(Window, false, OffsetLow, OffsetHigh, Origin, Tape);
}

// The end origin of list data counts forward from the readable end, so only
// the start and the current position give a place inside the list.
DWORD KavoSeekTapeListData(HWND, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin, TapeInfo *Tape) {
  if (!Tape)
    return KAVO_E_MISSING;
  if (Tape->Type != 1)
    return KAVO_E_MISSING;
  int64_t Offset = int64_t(joinHalves(OffsetLow, OffsetHigh));
  int64_t Target = 0;
  switch (Origin) {
  case 0:
    Target = Offset;
    break;
  case 1:
    Target = Tape->MoviePos + Offset;
    break;
  case 2:
    if (Tape->OpenMode == OpenForWriting)
      return KAVO_E_BAD_ORIGIN;
    // The sign differs from seekChain: with 400 readable bytes, offset 0 gives 400, while 50 gives
    // 450 and is refused below.
    Target = Tape->assignedTotalMovieSize + Offset;
    break;
  default:
    return KAVO_E_BAD_ORIGIN;
  }
  if (Target < 0 || Target > Tape->assignedTotalMovieSize)
    return KAVO_E_NEGATIVE_SEEK;
  // List data uses the movie position and the current movie file, and Target goes to the handle as
  // it is, with no walk along a chain.
  KavoDataFile *List = Tape->CurrentMovieFile;
  if (!List || !List->Handle || !setDataFilePosition(List->Handle, uint64_t(Target)))
    return KAVO_E_INDEX_SEEK;
  Tape->MoviePos = Target;
  return KAVO_OK;
}

static DWORD tell(HWND Window, bool Movie, ULONGLONG *Position, TapeInfo *Tape) {
  if (!Tape || !Position)
    return KAVO_E_MISSING;
  if (Tape->Type != 0)
    return KAVO_E_MISSING;
  // A caller that only asks for its position thus also gets a reload when one is due, as in
  // seekChain.
  reloadWhenDue(Window, *Tape, false);
  *Position = ULONGLONG(Movie ? Tape->MoviePos : Tape->IndexPos);
  return KAVO_OK;
}

DWORD KavoTellTapeMovieData(HWND Window, ULONGLONG *Position, TapeInfo *Tape) {
  return tell(Window, true, Position, Tape);
}

DWORD KavoTellTapeIndexInfo(HWND Window, ULONGLONG *Position, TapeInfo *Tape) {
  return tell(Window, false, Position, Tape);
}

DWORD KavoTellTapeListData(HWND, ULONGLONG *Position, TapeInfo *Tape) {
  if (!Tape || !Position)
    return KAVO_E_MISSING;
  if (Tape->Type != 1)
    return KAVO_E_MISSING;
  *Position = ULONGLONG(Tape->MoviePos);
  return KAVO_OK;
}
