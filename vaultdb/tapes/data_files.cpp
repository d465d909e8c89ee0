/*
 * Wraps the Win32 file calls for a tape's data files and rebuilds the chains an open tape keeps of
 * them. Calls that open, write, resize, delete or rename first ask tableStore().admitDataCall()
 * and fail when it refuses. _KavoLoadTapeDataFiles reads the tape's record for its location and
 * hands it to loadTapeDataFilesAt, which makes an entry per file through listedEntry and merges it
 * with putIntoChain. Entries come from calloc and belong to the chain once linked.
 */
#include "vaultdb/tapes/data_files.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_info.h"

#include <cstdlib>
#include <cstring>

namespace vaultdb {

// calloc leaves the handle and Next null, the sizes 0 and the path terminated, as at most 263 of
// its 264 bytes are copied. Entries must be released with std::free.
KavoDataFile *newDataFile(const std::string &Path) {
  KavoDataFile *Entry = static_cast<KavoDataFile *>(std::calloc(1, sizeof(KavoDataFile)));
  if (!Entry)
    return nullptr;
  size_t Length = Path.size() < sizeof Entry->Path - 1 ? Path.size() : sizeof Entry->Path - 1;
  std::memcpy(Entry->Path, Path.data(), Length);
  return Entry;
}

// A handle the entry does not own is forgotten, not closed. Clearing both fields makes a second
// call do nothing.
void closeDataFile(KavoDataFile &Entry) {
  if (Entry.OwnsHandle && Entry.Handle && Entry.Handle != INVALID_HANDLE_VALUE)
    CloseHandle(Entry.Handle);
  Entry.Handle = nullptr;
  Entry.OwnsHandle = 0;
}

void freeDataFileChain(KavoDataFile *Head) {
  while (Head) {
    KavoDataFile *Next = Head->Next;
    closeDataFile(*Head);
    std::free(Head);
    Head = Next;
  }
}

void appendDataFile(KavoDataFile *&Head, KavoDataFile *Entry) {
  // Link points at the pointer to be filled, so an empty chain needs no special case: Head itself
  // is set.
  KavoDataFile **Link = &Head;
  while (*Link)
    Link = &(*Link)->Next;
  *Link = Entry;
}

HANDLE openDataFile(const std::string &Path, DataOpen How) {
  DWORD Access = GENERIC_READ | GENERIC_WRITE;
  DWORD Disposition = OPEN_EXISTING;
  switch (How) {
  case DataOpen::Read:
    Access = GENERIC_READ;
    break;
  case DataOpen::ReadWrite:
    break;
  case DataOpen::ReadWriteAlways:
    Disposition = OPEN_ALWAYS;
    break;
  case DataOpen::Create:
    Disposition = CREATE_ALWAYS;
    break;
  }
  // Tested before CreateFile, so a refused call with Create does not empty an existing file.
  if (!tableStore().admitDataCall())
    return nullptr;
  // Files made by one user's recording must stay writable by every other
  // user's programs, as the table files are.
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  if (!Everyone.IsValid())
    return nullptr;
  HANDLE File = CreateFile(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, Everyone.Get(), Disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // Callers test for null, so the platform's failure value is turned into it.
  return File == INVALID_HANDLE_VALUE ? nullptr : File;
}

bool openDataFileEntry(KavoDataFile &Entry, DataOpen How) {
  // The old handle goes first, so after a failure the entry holds none.
  closeDataFile(Entry);
  HANDLE File = openDataFile(Entry.Path, How);
  if (!File)
    return false;
  Entry.Handle = File;
  Entry.OwnsHandle = 1;
  return true;
}

bool dataFileSize(HANDLE File, uint64_t &Size) {
  LARGE_INTEGER Value;
  if (!GetFileSizeEx(File, &Value))
    return false;
  Size = uint64_t(Value.QuadPart);
  return true;
}

bool dataFilePosition(HANDLE File, uint64_t &Position) {
  LARGE_INTEGER Zero, Now;
  Zero.QuadPart = 0;
  // A move of 0 bytes from the current position changes nothing and reports where the file stands.
  if (!SetFilePointerEx(File, Zero, &Now, FILE_CURRENT))
    return false;
  Position = uint64_t(Now.QuadPart);
  return true;
}

bool setDataFilePosition(HANDLE File, uint64_t Position) {
  LARGE_INTEGER To;
  To.QuadPart = LONGLONG(Position);
  return SetFilePointerEx(File, To, nullptr, FILE_BEGIN) != FALSE;
}

bool setDataFileEnd(HANDLE File, uint64_t Size) {
  // The file position stays at Size afterwards.
  return tableStore().admitDataCall() && setDataFilePosition(File, Size) && SetEndOfFile(File) != FALSE;
}

bool removeDataFile(const std::string &Path) {
  return tableStore().admitDataCall() && DeleteFile(Path.c_str()) != FALSE;
}

bool renameDataFile(const std::string &From, const std::string &To) {
  return tableStore().admitDataCall() && MoveFile(From.c_str(), To.c_str()) != FALSE;
}

bool dataFileExists(const std::string &Path) {
  DWORD Attributes = GetFileAttributes(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool dataFileSizeAt(const std::string &Path, uint64_t &Size) {
  HANDLE File = openDataFile(Path, DataOpen::Read);
  if (!File)
    return false;
  bool Ok = dataFileSize(File, Size);
  CloseHandle(File);
  return Ok;
}

bool writeDataFile(HANDLE File, const void *Buffer, uint64_t Count, uint64_t &Done) {
  Done = 0;
  if (!tableStore().admitDataCall())
    return false;
  const uint8_t *Bytes = static_cast<const uint8_t *>(Buffer);
  return transferInPieces(Count, Done, [&](uint64_t Offset, uint32_t Piece, uint32_t &Moved) {
    DWORD Written = 0;
    BOOL Ok = WriteFile(File, Bytes + Offset, Piece, &Written, nullptr);
    Moved = Written;
    return Ok != FALSE;
  });
}

bool readDataFile(HANDLE File, void *Buffer, uint64_t Count, uint64_t &Done) {
  uint8_t *Bytes = static_cast<uint8_t *>(Buffer);
  bool Failed = false;
  // transferInPieces returns false both on an error and at the end of the file, so its result is
  // dropped and Failed tells them apart. Asking for 328 bytes of a 100-byte file moves 100, then
  // 0, and returns true with Done at 100.
  transferInPieces(Count, Done, [&](uint64_t Offset, uint32_t Piece, uint32_t &Moved) {
    DWORD Read = 0;
    BOOL Ok = ReadFile(File, Bytes + Offset, Piece, &Read, nullptr);
    Moved = Read;
    Failed = Ok == FALSE;
    return Ok != FALSE;
  });
  return !Failed;
}

// An entry for Path whose sizes are the file's size (0 when it does not
// exist). The file is opened only to learn its size.
static DWORD listedEntry(const std::string &Path, bool MustExist, KavoDataFile *&Entry, bool &Exists) {
  Entry = nullptr;
  uint64_t Size = 0;
  // A missing optional file still gets an entry, with size 0, so the chain names the path where it
  // belongs.
  Exists = dataFileExists(Path);
  if (Exists) {
    if (!dataFileSizeAt(Path, Size))
      return KAVO_E_DATA_FILE_OPEN;
  } else if (MustExist) {
    return KAVO_E_TABLE_DAMAGED;
  }
  Entry = newDataFile(Path);
  if (!Entry)
    return KAVO_E_NO_MEMORY;
  Entry->DataBytes = Entry->FileBytes = int64_t(Size);
  return KAVO_OK;
}

// An empty chain takes the entry as head and cursor; an entry for the file
// the cursor already lists only refreshes its sizes (its open handle stays);
// another file is linked after the cursor and becomes it.
static void putIntoChain(KavoDataFile *&Head, KavoDataFile *&Cursor, KavoDataFile *Entry) {
  if (!Head) {
    Head = Cursor = Entry;
    return;
  }
  if (!Cursor)
    Cursor = Head;
  // Only the cursor's entry is compared, which is why loadTapeDataFilesAt sets the cursors to the
  // heads first. Entry is owned here either way: linked, or freed once its sizes are copied.
  if (std::strcmp(Cursor->Path, Entry->Path) == 0) {
    Cursor->FileBytes = Entry->FileBytes;
    Cursor->DataBytes = Entry->DataBytes;
    std::free(Entry);
    return;
  }
  Entry->Next = Cursor->Next;
  Cursor->Next = Entry;
  Cursor = Entry;
}

static int64_t chainSize(const KavoDataFile *Head) {
  int64_t Total = 0;
  for (; Head; Head = Head->Next)
    Total += Head->FileBytes;
  return Total;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoLoadTapeDataFiles(HWND Window, DWORD TapeID, TapeInfo **OpenTape) {
  if (!OpenTape || !*OpenTape)
    return KAVO_E_MISSING;
  TapeInfo *Record = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Location, &Record))
    return Result;
  // Copied out because the record is freed before the chains are built.
  const TapeLocation Where{Record->FolderID, Record->VideoCapsuleID, Record->Type, Record->Status};
  freeTapeInfo(Record);
  return vaultdb::loadTapeDataFilesAt(**OpenTape, Where);
}

DWORD vaultdb::loadTapeDataFilesAt(TapeInfo &Tape, const TapeLocation &Where, ListedFiles *Listed) {
  const uint32_t Folder = Where.FolderID, Capsule = Where.CapsuleID, Type = Where.Type, Status = Where.Status;
  if (Type != 0 && Type != 1)
    return KAVO_E_TABLE_DAMAGED;

  Tape.CurrentMovieFile = Tape.MovieFiles;
  Tape.CurrentIndexFile = Tape.IndexFiles;
  auto put = [&](const char *Extension, bool MustExist, KavoDataFile *&Head, KavoDataFile *&Cursor) -> DWORD {
    std::string Path;
    if (DWORD Result = capsuleFilePath(Folder, Capsule, Extension, Path))
      return Result;
    KavoDataFile *Entry = nullptr;
    bool Exists = false;
    if (DWORD Result = listedEntry(Path, MustExist, Entry, Exists))
      return Result;
    if (Listed)
      (*Listed)[Path] = Exists;
    putIntoChain(Head, Cursor, Entry);
    return KAVO_OK;
  };

  if (Type == 1) {
    if (DWORD Result = put("SPB", true, Tape.IndexFiles, Tape.CurrentIndexFile))
      return Result;
  } else {
    // With status 5 the movie file is not looked at; the chain is dropped, its owned handles
    // closed, and the movie size comes out as 0.
    if (Status == 5) {
      freeDataFileChain(Tape.MovieFiles);
      Tape.MovieFiles = Tape.CurrentMovieFile = nullptr;
    } else if (DWORD Result = put("MPG", false, Tape.MovieFiles, Tape.CurrentMovieFile)) {
      return Result;
    }
    if (DWORD Result = put("SSX", false, Tape.IndexFiles, Tape.CurrentIndexFile))
      return Result;
  }
  // Reached only when the listings succeeded; an earlier return leaves the totals as they were.
  Tape.assignedTotalMovieSize = Type == 1 ? 0 : chainSize(Tape.MovieFiles);
  Tape.assignedTotalIndexInfoSize = chainSize(Tape.IndexFiles);
  // Linking a new file moves a cursor, so both go back to the heads.
  Tape.CurrentMovieFile = Tape.MovieFiles;
  Tape.CurrentIndexFile = Tape.IndexFiles;
  return KAVO_OK;
}
