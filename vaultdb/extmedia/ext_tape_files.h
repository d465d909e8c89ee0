// The files of an external tape in the directory "QvxExt" of its medium,
// named by the tape's number on the medium: NNNN.SDB (record file; the tape
// exists exactly when it does), NNNN.MPG (movie), NNNN.SSX (index), NNNN.SCX
// (companion) and NNNN.SDL (placeholder of a tape being created).
#pragma once

#include "vaultdb/core/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaultdb {

// "X:\QvxExt".
std::string extTapeDirectory(char Letter);
// "X:\QvxExt\NNNN.EXT".
std::string extTapeFilePath(char Letter, DWORD Number, const char *Extension);

// The number of a record file's name (after its last backslash): four
// digits, then '.', and a number of 1 or more; false for any other name.
bool extTapeNumberOfName(const char *Name, DWORD &Number);

// The tapes of the medium in Letter, as their numbers, in the order the
// directory lists their record files.
std::vector<DWORD> listExtTapeNumbers(char Letter);

// The number of an external tape ID and the letter of its drive; false
// when the ID is not one of a removable drive's tapes.
bool splitExtTapeID(DWORD TapeID, char &Letter, DWORD &Number);

// One data file of a tape opened for reading.
struct ExtPiece {
  std::string Path;
  uint64_t Size = 0;
};

// The movie and index pieces of a tape: the lines of the piece list of its
// record file (vaultdb/tapes/record_file.h) when there are any, else NNNN.MPG and, for
// the index, the index cache copy (when UseCache and it is there and not
// empty) or NNNN.SSX. 0, or 7022 when a listed piece is missing.
DWORD gatherExtPieces(char Letter, DWORD Number, bool UseCache, std::vector<ExtPiece> &Movie,
                      std::vector<ExtPiece> &Index);

// Size of a file, false when it cannot be read.
bool extFileSize(const std::string &Path, uint64_t &Size);

} // namespace vaultdb
