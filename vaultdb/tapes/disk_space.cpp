/*
 * Converts between recording time and disk space, and creates, sizes, trims and deletes the data
 * files of tapes. Space comes from mediumFreeBytes, which holds back a reserve, and
 * createDataFileWithRoom turns it into a granted size. _KavoReserveTapeDiskSpace loads a tape's
 * chains, computes the needed sizes with diskSpaceFromTime, fits each chain with sizeChainTo and
 * only then updates the tape's record; if a step fails it deletes the files of both chains.
 * releaseTapeSpaceByID gives such space back. Other functions pick a medium, add up file sizes or
 * remove leftover files.
 */
#include "vaultdb/tapes/disk_space.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/kavo_ids.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"
#include "lookup/qualtab/qualtab.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vaultdb {

static bool muxBitrate(uint32_t Quality, uint32_t &Bitrate) {
  QualtabResult Rate = QualtabGetMuxBitrate(int(Quality));
  if (Rate < 0)
    return false;
  Bitrate = uint32_t(Rate);
  return true;
}

DWORD diskSpaceFromTime(uint32_t LengthMs, uint32_t Quality, uint64_t &MovieBytes, uint64_t &IndexBytes) {
  uint32_t Bitrate = 0;
  if (!muxBitrate(Quality, Bitrate))
    return KAVO_E_NO_MUX_BITRATE;
  // Partial units are dropped: 1999 ms counts as 1 second of movie but 3 index records. The
  // factors are widened first because 7200 seconds at 8,000,000 bits per second is 7,200,000,000
  // bytes, more than 32 bits hold.
  MovieBytes = uint64_t(LengthMs / 1000) * uint64_t(Bitrate / 8);
  IndexBytes = uint64_t(LengthMs / 500) * CapsuleIndexRecordBytes + CapsuleHeaderBytes;
  return KAVO_OK;
}

// Each second of recording takes the movie bytes of one second and two index
// records; the constant 328616 is the header's 328 bytes scaled to
// milliseconds plus 616, as the recordable time has always been computed.
uint32_t timeFromDiskSpace(uint64_t Bytes, uint32_t MuxBitrate) {
  if (Bytes <= CapsuleHeaderBytes)
    return 0;
  uint64_t PerSecond = uint64_t(MuxBitrate / 8) + 2 * CapsuleIndexRecordBytes;
  uint64_t Scaled = 1000 * Bytes;
  // The subtraction below is unsigned and would wrap for a smaller value: 328 bytes scale to
  // 328000, which is under 328616.
  if (Scaled < 328616)
    return 0;
  return uint32_t((Scaled - 328616) / PerSecond);
}

static char upperLetter(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

DWORD mediumFreeBytes(char Letter, int64_t &FreeBytes, int64_t *TotalBytes) {
  MediaInfo *Info = nullptr;
  if (KavoGetMediaInfo(nullptr, Letter, &Info) == 0 && Info) {
    FreeBytes = Info->FreeBytes;
    if (TotalBytes)
      *TotalBytes = Info->TotalBytes;
    KavoFreeMediaInfo(nullptr, Info);
    return KAVO_OK;
  }
  // A folder may lie on a drive that is not in the media list: its space
  // is counted the same way, with the same reserve kept back.
  char Root[4] = {Letter, ':', '\\', '\0'};
  ULARGE_INTEGER Available, Total, Free;
  if (!GetDiskFreeSpaceEx(Root, &Available, &Total, &Free))
    return KAVO_E_MEDIA_NOT_LISTED;
  // Drive C keeps 1 GiB back, other drives 100 MiB. With 150 MiB free, D reports 50 MiB; with 80
  // MiB it reports 0, as the unsigned difference would wrap.
  uint64_t Reserve = upperLetter(Letter) == 'C' ? 1073741824ull : 104857600ull;
  FreeBytes = Free.QuadPart > Reserve ? int64_t(Free.QuadPart - Reserve) : 0;
  if (TotalBytes)
    *TotalBytes = int64_t(Total.QuadPart);
  return KAVO_OK;
}

DWORD createDataFileWithRoom(const std::string &Path, uint64_t Wanted, uint64_t MinSize, bool Preallocate,
                             uint64_t &Size) {
  Size = 0;
  if (Path.size() > MAX_PATH)
    return KAVO_E_PATH_TOO_LONG;
  int64_t Free = 0;
  if (Path.size() < 2 || Path[1] != ':' || mediumFreeBytes(Path[0], Free) != 0 || Free < 0 ||
      uint64_t(Free) < MinSize)
    return KAVO_E_NO_ROOM;
  // With Wanted at 10 GiB and MinSize at 1 GiB, 4 GiB free grants 4 GiB, and 20 GiB free grants
  // 10. Without Preallocate the file stays empty and Size is only the allowance.
  uint64_t Granted = uint64_t(Free) >= Wanted ? Wanted : uint64_t(Free);
  HANDLE File = openDataFile(Path, DataOpen::Create);
  if (!File)
    return KAVO_E_DATA_FILE_CREATE;
  bool Sized = !Preallocate || setDataFileEnd(File, Granted);
  bool Closed = CloseHandle(File) != FALSE;
  if (!Sized || !Closed) {
    DeleteFile(Path.c_str());
    return KAVO_E_DATA_FILE_CREATE;
  }
  Size = Granted;
  return KAVO_OK;
}

// The folder that holds a cabinet's tapes (cabinet 1: the default folder).
static DWORD folderOfCabinet(uint32_t CabinetID, uint32_t &FolderID) {
  if (CabinetID == 1) {
    FolderTableHeader Header;
    if (DWORD Result = readFolderHeader(Header))
      return Result;
    FolderID = Header.DefaultFolder;
    return KAVO_OK;
  }
  return cabinetFolder(CabinetID, FolderID);
}

// Each handle is closed before its file is deleted, because openDataFile does not share deletion
// and Windows would refuse it. Entries whose path was emptied are passed over. Head ends null, but
// a cursor into the chain is stale until the caller resets it.
static DWORD deleteChainFiles(KavoDataFile *&Head) {
  for (KavoDataFile *Entry = Head; Entry; Entry = Entry->Next) {
    closeDataFile(*Entry);
    if (Entry->Path[0])
      DeleteFile(Entry->Path);
  }
  freeDataFileChain(Head);
  Head = nullptr;
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD KavoCalcDiskSpaceFromTime(HWND, DWORD LengthMs, DWORD Quality, ULONGLONG *MovieBytes, ULONGLONG *IndexBytes) {
  uint64_t Movie = 0, Index = 0;
  if (DWORD Result = diskSpaceFromTime(LengthMs, Quality, Movie, Index))
    return Result;
  if (MovieBytes)
    *MovieBytes = Movie;
  if (IndexBytes)
    *IndexBytes = Index;
  return KAVO_OK;
}

DWORD KavoCalcTimeFromDiskSpace(HWND, DWORD BytesLow, DWORD BytesHigh, DWORD Quality, DWORD *Milliseconds) {
  if (Milliseconds)
    *Milliseconds = 0;
  uint32_t Bitrate = 0;
  if (!muxBitrate(Quality, Bitrate))
    return KAVO_E_NO_MUX_BITRATE;
  if (Milliseconds)
    *Milliseconds = timeFromDiskSpace((uint64_t(BytesHigh) << 32) | BytesLow, Bitrate);
  return KAVO_OK;
}

// The caller's format may take the drive letter and then the directory, and
// nothing else: any other conversion would read arguments that are not
// there.
static bool isDiskSpaceFormat(const char *Format) {
  // The conversions must come in this order. %c%s\0001.MPG passes; %s%c fails at once, a width
  // such as %5s fails on the 5, and a lone % at the end fails on the terminator. %% counts as
  // text. Testing Seen first keeps a third conversion from reading past Expected.
  const char Expected[] = {'c', 's'};
  size_t Seen = 0;
  for (const char *C = Format; *C; ++C) {
    if (*C != '%')
      continue;
    if (C[1] == '%') {
      ++C;
      continue;
    }
    if (Seen == 2 || C[1] != Expected[Seen])
      return false;
    ++Seen;
    ++C;
  }
  return Seen == 2;
}

DWORD _KavoGetDiskSpace(HWND Window, const char *Format, char *Path, DWORD WantedLow, DWORD WantedHigh,
                        DWORD MinLow, DWORD MinHigh, ULONGLONG *Size, DWORD Preallocate) {
  if (!Format || !Path || !Size)
    return KAVO_E_MISSING;
  *Size = 0;
  if (!isDiskSpaceFormat(Format))
    return KAVO_E_MISSING;
  uint64_t Wanted = (uint64_t(WantedHigh) << 32) | WantedLow;
  uint64_t MinSize = (uint64_t(MinHigh) << 32) | MinLow;
  std::string Root = sessionSettings().Root;
  // The root without its drive: D:\Data becomes \Data, so it can be joined to each medium's
  // letter.
  std::string Directory = Root.size() >= 2 && Root[1] == ':' ? Root.substr(2) : Root;
  char Letter = 0;
  for (DWORD Result = KavoFirstMedia(Window, &Letter); Result == 0 && Letter; Result = KavoNextMedia(Window, &Letter, Letter)) {
    int64_t Free = 0;
    if (mediumFreeBytes(Letter, Free) != 0 || Free < 0 || uint64_t(Free) < MinSize)
      continue;
    char Built[2 * MAX_PATH];
    int Length = std::snprintf(Built, sizeof Built, Format, Letter, Directory.c_str());
    // A path that is too long ends the search, as only the letter would differ on the next medium.
    if (Length < 0 || Length > MAX_PATH)
      return KAVO_E_PATH_TOO_LONG;
    uint64_t Granted = 0;
    // This medium had room a moment ago, so a lack of it now is reported as a failed creation, and
    // no further medium is tried.
    if (DWORD Result = createDataFileWithRoom(Built, Wanted, MinSize, Preallocate != 0, Granted))
      return Result == KAVO_E_NO_ROOM ? KAVO_E_DATA_FILE_CREATE : Result;
    std::memcpy(Path, Built, size_t(Length) + 1);
    *Size = Granted;
    return KAVO_OK;
  }
  return KAVO_E_NO_ROOM;
}

// Format is the file's name after a five-character "%c%s\" prefix; the file
// goes into the folder of the cabinet.
DWORD _KavoCreateFolderDataFile(HWND, const char *Format, char *Path, uint64_t Wanted, uint64_t MinSize,
                                uint64_t *Size, DWORD Preallocate, DWORD CabinetID) {
  if (!Format || !Path || !Size)
    return KAVO_E_MISSING;
  *Size = 0;
  if (std::strlen(Format) < 5)
    return KAVO_E_MISSING;
  uint32_t Folder = 0;
  if (DWORD Result = folderOfCabinet(CabinetID, Folder))
    return Result;
  std::string Directory;
  if (DWORD Result = folderPath(Folder, Directory))
    return Result;
  // The length test above keeps Format + 5 inside the string; the prefix itself is not expanded.
  // %c%s\0001.MPG gives the name 0001.MPG.
  std::string Full = Directory + "\\" + (Format + 5);
  uint64_t Granted = 0;
  if (DWORD Result = createDataFileWithRoom(Full, Wanted, MinSize, Preallocate != 0, Granted))
    return Result;
  std::memcpy(Path, Full.c_str(), Full.size() + 1);
  *Size = Granted;
  return KAVO_OK;
}

// Kinds 0 and 1 are the movie and index file in the tape's folder, 3 and 4 the same pair on the
// drive found from the tape's ID. The entry made is linked into the tape's chain, which owns it;
// the pointer handed back through Entry is only a second reference.
DWORD _KavoCreateTapeDataFile(HWND, TapeInfo *Tape, DWORD Kind, KavoDataFile **Entry) {
  if (!Tape)
    return KAVO_E_MISSING;
  if (Entry)
    *Entry = nullptr;
  std::string Path;
  bool Movie = Kind == 0 || Kind == 3;
  if (Kind == 0 || Kind == 1) {
    if (DWORD Result = capsuleFilePath(Tape->FolderID, Tape->VideoCapsuleID, Movie ? "MPG" : "SSX", Path))
      return Result;
    uint64_t Granted = 0;
    if (DWORD Result =
            createDataFileWithRoom(Path, Movie ? MinMovieFileBytes : MinIndexFileBytes,
                                   Movie ? MinMovieFileBytes : MinIndexFileBytes, false, Granted))
      return Result;
  } else if (Kind == 3 || Kind == 4) {
    char Letter = 0;
    if (!_KavoTapeIDToDrive(Tape->ID, &Letter) || !Letter)
      return KAVO_E_EXT_DATA_FILE_CREATE;
    // Each drive has a block of KAVO_EXT_TAPELIB_STEP IDs, counted from A. On D, the ID base + 3 *
    // step + 7 gives 7, and the file D:\QvxExt\0007.MPG.
    uint32_t Number = Tape->ID - (KAVO_EXT_TAPELIB_BASE + uint32_t(Letter - 'A') * KAVO_EXT_TAPELIB_STEP);
    char Text[MAX_PATH];
    std::snprintf(Text, sizeof Text, "%c:\\%s\\%04u.%s", Letter, "QvxExt", Number, Movie ? "MPG" : "SSX");
    Path = Text;
  } else {
    return KAVO_E_BAD_DATA_FILE_KIND;
  }
  KavoDataFile *Made = newDataFile(Path);
  if (!Made)
    return KAVO_E_NO_MEMORY;
  // For kinds 0 and 1 this is the second creation: createDataFileWithRoom closed its handle after
  // checking the room, and the entry needs an open one.
  if (!openDataFileEntry(*Made, DataOpen::Create)) {
    freeDataFileChain(Made);
    return Kind >= 3 ? KAVO_E_EXT_DATA_FILE_CREATE : KAVO_E_DATA_FILE_CREATE;
  }
  appendDataFile(Movie ? Tape->MovieFiles : Tape->IndexFiles, Made);
  if (Entry)
    *Entry = Made;
  return KAVO_OK;
}

DWORD _KavoTruncateDataFile(HWND, KavoDataFile *First, DWORD Cut) {
  for (KavoDataFile *Entry = First; Entry; Entry = Entry->Next) {
    if (Cut && Entry->DataBytes < Entry->FileBytes) {
      // A file of 1000 bytes with 700 valid is cut to 700. An owned open handle is reused;
      // otherwise one is opened for the cut and closed again below, since closeDataFile would not
      // know of it.
      HANDLE File = Entry->OwnsHandle ? Entry->Handle : openDataFile(Entry->Path, DataOpen::ReadWrite);
      if (File) {
        setDataFileEnd(File, uint64_t(Entry->DataBytes));
        if (File != Entry->Handle)
          CloseHandle(File);
      }
    }
    closeDataFile(*Entry);
  }
  return KAVO_OK;
}

DWORD _KavoRemoveDataFile(HWND, KavoDataFile **First) {
  if (!First)
    return KAVO_OK;
  for (KavoDataFile *Entry = *First; Entry; Entry = Entry->Next) {
    // Only files without valid data go. The entry stays linked with an empty path, which makes
    // this loop and deleteChainFiles pass it over later.
    if (Entry->DataBytes != 0 || !Entry->Path[0])
      continue;
    closeDataFile(*Entry);
    removeDataFile(Entry->Path);
    Entry->Path[0] = '\0';
  }
  return KAVO_OK;
}

// Brings a chain to Needed bytes in its one file: a longer file is made
// again at exactly the size, a shorter one replaced by a new pre-allocated
// file of up to Needed bytes (at least MinSize) in the tape's folder.
static DWORD sizeChainTo(KavoDataFile *&Head, uint64_t Present, uint64_t Needed, uint64_t MinSize,
                         const std::string &Path) {
  if (Present == Needed)
    return KAVO_OK;
  if (Present > Needed && Head) {
    KavoDataFile *Last = Head;
    while (Last->Next)
      Last = Last->Next;
    closeDataFile(*Last);
    // Create empties the file, so what it held is gone and DataBytes drops to 0.
    HANDLE File = openDataFile(Last->Path, DataOpen::Create);
    if (!File)
      return KAVO_E_DATA_PREALLOCATE;
    bool Sized = setDataFileEnd(File, Needed);
    CloseHandle(File);
    if (!Sized)
      return KAVO_E_DATA_PREALLOCATE;
    Last->FileBytes = int64_t(Needed);
    Last->DataBytes = 0;
    return KAVO_OK;
  }
  // Files too short are deleted first, so their space can count as free when the new one is
  // granted.
  deleteChainFiles(Head);
  if (Needed == 0)
    return KAVO_OK;
  uint64_t Granted = 0;
  if (DWORD Result = createDataFileWithRoom(Path, Needed, MinSize, true, Granted)) {
    DeleteFile(Path.c_str());
    return Result;
  }
  KavoDataFile *Entry = newDataFile(Path);
  if (!Entry) {
    DeleteFile(Path.c_str());
    return KAVO_E_NO_MEMORY;
  }
  Entry->FileBytes = int64_t(Granted);
  Head = Entry;
  return KAVO_OK;
}

static DWORD reserveTapeFiles(HWND Window, TapeInfo &Tape, uint32_t LengthMs) {
  TapeInfo *Handle = &Tape;
  if (DWORD Result = _KavoLoadTapeDataFiles(Window, Tape.ID, &Handle))
    return Result;
  uint64_t PresentMovie = uint64_t(Tape.assignedTotalMovieSize);
  uint64_t PresentIndex = uint64_t(Tape.assignedTotalIndexInfoSize);
  // The old sizes live on in the locals; from here a failure leaves both totals at 0.
  Tape.assignedTotalMovieSize = Tape.assignedTotalIndexInfoSize = 0;
  uint64_t NeededMovie = 0, NeededIndex = 0;
  if (DWORD Result = diskSpaceFromTime(LengthMs, Tape.Quality, NeededMovie, NeededIndex))
    return Result;
  std::string MoviePath, IndexPath;
  if (DWORD Result = capsuleFilePath(Tape.FolderID, Tape.VideoCapsuleID, "MPG", MoviePath))
    return Result;
  if (DWORD Result = capsuleFilePath(Tape.FolderID, Tape.VideoCapsuleID, "SSX", IndexPath))
    return Result;
  if (DWORD Result = sizeChainTo(Tape.MovieFiles, PresentMovie, NeededMovie, MinMovieFileBytes, MoviePath))
    return Result;
  // The index file is always made at exactly its needed size.
  if (Tape.IndexFiles && PresentIndex != NeededIndex) {
    // Clearing the chain steers sizeChainTo to its create path, where MinSize equals NeededIndex,
    // so a partial grant is refused.
    deleteChainFiles(Tape.IndexFiles);
    PresentIndex = 0;
  }
  if (DWORD Result = sizeChainTo(Tape.IndexFiles, PresentIndex, NeededIndex, NeededIndex, IndexPath))
    return Result;
  // The record turns to status 4 only after both files are in place, and Tape follows only once
  // the record is written.
  if (DWORD Result = updateTapeRecordLocked(Tape.ID, [](TapeFields &Fields) -> DWORD {
        Fields.Status = 4;
        return KAVO_OK;
      }))
    return Result;
  Tape.Status = 4;
  Tape.assignedTotalMovieSize = int64_t(NeededMovie);
  Tape.assignedTotalIndexInfoSize = int64_t(NeededIndex);
  return KAVO_OK;
}

DWORD _KavoReserveTapeDiskSpace(HWND Window, TapeInfo *Tape, DWORD LengthMs) {
  if (!Tape)
    return KAVO_E_MISSING;
  if (LengthMs == 0 || LengthMs > MaxReservationMs)
    return KAVO_E_TAPE_BAD_LENGTH;
  Tape->CurrentMovieFile = Tape->MovieFiles;
  Tape->CurrentIndexFile = Tape->IndexFiles;
  DWORD Result = reserveTapeFiles(Window, *Tape, LengthMs);
  if (Result) {
    // A failed pre-allocation leaves the tape without data files.
    deleteChainFiles(Tape->MovieFiles);
    deleteChainFiles(Tape->IndexFiles);
  }
  // The entries the cursors pointed at may have been freed, so they are set again from the heads,
  // which are null after a failure.
  Tape->CurrentMovieFile = Tape->MovieFiles;
  Tape->CurrentIndexFile = Tape->IndexFiles;
  return Result;
}

DWORD vaultdb::reserveTapeSpaceByID(HWND Window, DWORD TapeID, DWORD LengthMs) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Location, &Tape))
    return Result;
  DWORD Result = _KavoReserveTapeDiskSpace(Window, Tape, LengthMs);
  freeTapeInfo(Tape);
  return Result;
}

DWORD vaultdb::releaseTapeSpaceByID(HWND Window, DWORD TapeID, DWORD RestoreStatus) {
  // Held until return, so reading the record, deleting the files and updating the record form one
  // step for others that take LockTape.
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Location, &Tape))
    return Result;
  DWORD Result = _KavoLoadTapeDataFiles(Window, TapeID, &Tape);
  // If the files cannot be listed, nothing is deleted and the record keeps its status.
  if (Result == 0) {
    deleteChainFiles(Tape->MovieFiles);
    deleteChainFiles(Tape->IndexFiles);
    Result = updateTapeRecord(TapeID, [&](TapeFields &Fields) -> DWORD {
      Fields.AssignedTotalMovieSize = Fields.AssignedTotalIndexInfoSize = 0;
      Fields.Status = int32_t(RestoreStatus);
      return KAVO_OK;
    });
  }
  freeTapeInfo(Tape);
  return Result;
}

DWORD _KavoGetTapeFileSizes(HWND, TapeInfo *Tape, uint64_t *Bytes) {
  if (!Tape || !Bytes)
    return KAVO_E_MISSING;
  *Bytes = 0;
  if (Tape->Type != 0 && Tape->Type != 1)
    return KAVO_E_TABLE_DAMAGED;
  uint64_t Total = 0;
  static const std::vector<const char *> MovieFiles = {"MPG", "SSX"}, ListFiles = {"SPB"};
  // Unlike in loadTapeDataFilesAt, a missing MPG or SSX is an error here, and the caller's total
  // stays 0.
  for (const char *Extension : Tape->Type == 0 ? MovieFiles : ListFiles) {
    std::string Path;
    if (DWORD Result = capsuleFilePath(Tape->FolderID, Tape->VideoCapsuleID, Extension, Path))
      return Result;
    if (!dataFileExists(Path))
      return KAVO_E_TABLE_DAMAGED;
    uint64_t Size = 0;
    if (!dataFileSizeAt(Path, Size))
      return KAVO_E_DATA_FILE_OPEN;
    Total += Size;
  }
  *Bytes = Total;
  return KAVO_OK;
}

// Leftovers are named after the tape ID with a dash and anything after it;
// this system never makes them, other producers may have. The pattern
// carries the drive's colon, so it names the database directory of each
// medium.
DWORD _KavoDeleteSuffixFiles(HWND Window, DWORD TapeID) {
  std::string Root = sessionSettings().Root;
  std::string Directory = Root.size() >= 2 && Root[1] == ':' ? Root.substr(2) : Root;
  char Letter = 0;
  DWORD Result = KavoFirstMedia(Window, &Letter);
  for (; Result == 0 && Letter; Result = KavoNextMedia(Window, &Letter, Letter)) {
    for (const char *Extension : {"MPG", "SSX", "SPB"}) {
      // With root D:\Data, medium E and tape 12 the first pattern is E:\Data\0012-*.MPG, which
      // needs the dash and so leaves 0012.MPG alone.
      char Folder[MAX_PATH], Pattern[2 * MAX_PATH];
      std::snprintf(Folder, sizeof Folder, "%c:%s", Letter, Directory.c_str());
      std::snprintf(Pattern, sizeof Pattern, "%s\\%04u-*.%s", Folder, unsigned(TapeID), Extension);
      WIN32_FIND_DATA Found;
      HANDLE Search = FindFirstFile(Pattern, &Found);
      if (Search == INVALID_HANDLE_VALUE)
        continue;
      do {
        std::string Path = std::string(Folder) + "\\" + Found.cFileName;
        DeleteFile(Path.c_str());
      } while (FindNextFile(Search, &Found));
      FindClose(Search);
    }
  }
  // This is the code that ended the walk over the media; failed deletions do not show in it.
  return Result;
}
