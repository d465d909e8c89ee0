// The data files of a tape (movie data "MPG", index data "SSX", list data
// "SPB") and the chains an open tape keeps of them, with the file calls the
// data path makes: every transfer moves the whole 64-bit count in pieces,
// loops on short transfers and reports how much really moved.
#pragma once

#include "vaultdb/core/platform.h"
#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <map>
#include <string>

// One data file of a tape. In this system a chain holds one entry per kind;
// the chain form lets data continue in a further file.
struct KavoDataFile {
  char Path[264];      // full path, terminated
  HANDLE Handle;       // open handle, or null
  uint32_t OwnsHandle; // 1 while Handle is open: freeing the entry closes it
  int64_t DataBytes;   // valid data in the file
  int64_t FileBytes;   // size on disk when listed (a pre-allocated file is larger)
  KavoDataFile *Next;
};

namespace vaultdb {

// A new entry for Path (cut to 263 bytes), no handle, sizes 0; null when
// memory runs out.
KavoDataFile *newDataFile(const std::string &Path);
// Closes the handle an entry owns and marks it closed.
void closeDataFile(KavoDataFile &Entry);
// Frees a chain from Head on, closing the handles its entries own.
void freeDataFileChain(KavoDataFile *Head);
// Links Entry after the last entry of the chain.
void appendDataFile(KavoDataFile *&Head, KavoDataFile *Entry);

enum class DataOpen {
  Read,           // read, sharing read and write, existing file
  ReadWrite,      // read and write, sharing read and write, existing file
  ReadWriteAlways,// read and write, sharing read and write, created when missing
  Create,         // read and write, sharing read and write, created or emptied
};
// Opens Path; null when it cannot be opened (no handle is left behind).
HANDLE openDataFile(const std::string &Path, DataOpen How);
// Opens the entry's file into it (the entry then owns the handle).
bool openDataFileEntry(KavoDataFile &Entry, DataOpen How);

bool dataFileSize(HANDLE File, uint64_t &Size);
bool dataFilePosition(HANDLE File, uint64_t &Position);
bool setDataFilePosition(HANDLE File, uint64_t Position);
// Sets the end of the file at Size (a pre-allocation or a cut back).
bool setDataFileEnd(HANDLE File, uint64_t Size);
// Deletes the data file at Path; false when it was not deleted.
bool removeDataFile(const std::string &Path);
// Renames the data file From to To (on one drive); false when it was not
// renamed.
bool renameDataFile(const std::string &From, const std::string &To);
bool dataFileExists(const std::string &Path);
// The size of the file at Path; false when it cannot be opened.
bool dataFileSizeAt(const std::string &Path, uint64_t &Size);

// The largest piece one platform call moves. Counts of 4 GiB and more are
// split, never cut to their low 32 bits.
inline constexpr uint32_t MaxTransferPiece = 0x40000000u;

// Runs Move(Offset, Piece, Moved) for successive pieces of Count until all of
// it moved, a piece fails (Move returns false) or a piece moves nothing.
// Done is the true count moved. True when all of Count moved.
template <typename MoveFn> bool transferInPieces(uint64_t Count, uint64_t &Done, MoveFn &&Move) {
  Done = 0;
  while (Done < Count) {
    uint64_t Rest = Count - Done;
    uint32_t Piece = Rest > MaxTransferPiece ? MaxTransferPiece : uint32_t(Rest);
    uint32_t Moved = 0;
    bool Ok = Move(Done, Piece, Moved);
    Done += Moved < Piece ? Moved : Piece;
    if (!Ok || Moved == 0)
      return false;
  }
  return true;
}

// Writes Count bytes at the file's position; Done is what was really
// written (a full disk stops it early). True when all was written.
bool writeDataFile(HANDLE File, const void *Buffer, uint64_t Count, uint64_t &Done);
// Reads up to Count bytes at the file's position; Done is what arrived
// (fewer at the end of the file). False only on a read error.
bool readDataFile(HANDLE File, void *Buffer, uint64_t Count, uint64_t &Done);

// What the chains of a tape's data files are built from: its record's
// folder, capsule, type and status.
struct TapeLocation {
  uint32_t FolderID = 0;
  uint32_t CapsuleID = 0;
  uint32_t Type = 0;
  uint32_t Status = 0;
};

// The files a listing looked at (suite paths), each with whether it existed.
using ListedFiles = std::map<std::string, bool>;

// _KavoLoadTapeDataFiles for a caller that read the tape's record under the
// tape lock it still holds, so the record need not be read again. Listed,
// when given, learns which files the listing found.
DWORD loadTapeDataFilesAt(TapeInfo &Tape, const TapeLocation &Where, ListedFiles *Listed = nullptr);

} // namespace vaultdb

// Rebuilds the chains of an open tape from the files in its folder and sets
// assignedTotalMovieSize and assignedTotalIndexInfoSize to their sizes. 0;
// 7014 when a list tape has no list file or the Type is neither 0 nor 1;
// 7016 when an existing data file cannot be opened; the errors of the reads.
DWORD _KavoLoadTapeDataFiles(HWND Window, DWORD TapeID, TapeInfo **OpenTape);
