/*
 * Builds the file names of external tapes, turns names and tape IDs back into numbers, and works
 * out which data files make up a tape. Names and numbers convert both ways through the same
 * four-digit form, which the directory listing relies on. When a tape is gathered for reading, a
 * piece list in its record file decides alone; without one the fixed names on the medium are used,
 * with the cached index preferred if the caller allows it.
 */
#include "vaultdb/extmedia/ext_tape_files.h"

#include "vaultdb/core/kavo_ids.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>

namespace vaultdb {

namespace {

constexpr DWORD MissingPiece = 7022;

// The extension of a path, upper case, without the dot.
std::string upperExtension(const std::string &Path) {
  // Looking for the last dot or backslash keeps a dot in a directory name from counting:
  // "E:\a.b\movie" has no extension, "E:\a.b\0001.mpg" gives "MPG".
  size_t Dot = Path.find_last_of(".\\");
  if (Dot == std::string::npos || Path[Dot] != '.')
    return {};
  std::string Extension = Path.substr(Dot + 1);
  for (char &C : Extension)
    if (C >= 'a' && C <= 'z')
      C = char(C - 'a' + 'A');
  return Extension;
}

// Compares without regard to the case of A to Z, as Windows file names do; other characters must
// match exactly.
bool sameFile(const std::string &A, const std::string &B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z')
      X = char(X - 'a' + 'A');
    if (Y >= 'a' && Y <= 'z')
      Y = char(Y - 'a' + 'A');
    if (X != Y)
      return false;
  }
  return true;
}

// Adds Path as the next piece unless it names the last piece again.
DWORD addPiece(std::vector<ExtPiece> &Pieces, const std::string &Path) {
  // Only the last piece is compared, so the list A, A, B, A becomes A, B, A.
  if (!Pieces.empty() && sameFile(Pieces.back().Path, Path))
    return KAVO_OK;
  ExtPiece Piece;
  Piece.Path = Path;
  // Reading the size also proves that the file is there and can be opened.
  if (!extFileSize(Path, Piece.Size))
    return MissingPiece;
  Pieces.push_back(std::move(Piece));
  return KAVO_OK;
}

} // namespace

std::string extTapeDirectory(char Letter) { return std::string(1, Letter) + ":\\" + ExtTapeDirectoryName; }

std::string extTapeFilePath(char Letter, DWORD Number, const char *Extension) {
  char Name[32];
  // The remainder keeps the name at four digits: 7 gives "0007" and 12345 gives "2345".
  std::snprintf(Name, sizeof(Name), "\\%04u.%s", unsigned(Number % 10000), Extension);
  return extTapeDirectory(Letter) + Name;
}

bool extTapeNumberOfName(const char *Name, DWORD &Number) {
  Number = 0;
  if (!Name)
    return false;
  if (const char *Slash = std::strrchr(Name, '\\'))
    Name = Slash + 1;
  for (int I = 0; I < 4; ++I) {
    // A name shorter than four characters fails here at its terminator, so nothing past its end is
    // read.
    if (Name[I] < '0' || Name[I] > '9')
      return false;
    Number = Number * 10 + DWORD(Name[I] - '0');
  }
  return Name[4] == '.' && Number >= 1;
}

std::vector<DWORD> listExtTapeNumbers(char Letter) {
  std::vector<DWORD> Numbers;
  std::string Pattern = extTapeDirectory(Letter) + "\\*.SDB";
  WIN32_FIND_DATA Found;
  HANDLE Find = FindFirstFile(Pattern.c_str(), &Found);
  if (Find == INVALID_HANDLE_VALUE)
    return Numbers;
  do {
    DWORD Number = 0;
    // A directory or a number above the drive's limit is left out even when its name has the right
    // form.
    if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && extTapeNumberOfName(Found.cFileName, Number) &&
        Number <= KAVO_EXT_TAPES_PER_DRIVE)
      Numbers.push_back(Number);
  } while (FindNextFile(Find, &Found));
  FindClose(Find);
  return Numbers;
}

bool splitExtTapeID(DWORD TapeID, char &Letter, DWORD &Number) {
  Letter = 0;
  Number = 0;
  if (TapeID <= KAVO_EXT_TAPELIB_BASE)
    return false;
  char Drive = 0;
  if (!_KavoTapeIDToDrive(TapeID, &Drive) || Drive == 0)
    return false;
  Letter = Drive;
  // Taking off the drive's base leaves the number: base + 2 steps + 5 is tape 5 of drive C. The
  // base itself gives 0 and is refused. Letter and Number may be set even then, so they count only
  // when the result is true.
  Number = TapeID - (KAVO_EXT_TAPELIB_BASE + DWORD(Drive - 'A') * KAVO_EXT_TAPELIB_STEP);
  return Number >= 1 && Number <= KAVO_EXT_TAPES_PER_DRIVE;
}

bool extFileSize(const std::string &Path, uint64_t &Size) {
  auto File = openDbFile(Path, OpenRead);
  return File && File->size(Size);
}

DWORD gatherExtPieces(char Letter, DWORD Number, bool UseCache, std::vector<ExtPiece> &Movie,
                      std::vector<ExtPiece> &Index) {
  Movie.clear();
  Index.clear();
  std::vector<std::string> Lines;
  readRecordFilePieces(extTapeFilePath(Letter, Number, "SDB"), Lines);
  // Any line at all switches the fixed names and the index cache off, even if no line turns out to
  // name a movie or an index.
  if (!Lines.empty()) {
    std::string Drive = std::string(1, Letter) + ":";
    for (const std::string &Line : Lines) {
      // A line names a file of this medium; anything with a zero byte in it
      // names no file at all.
      if (Line.find('\0') != std::string::npos)
        continue;
      std::string Path = Drive + Line;
      std::string Extension = upperExtension(Path);
      DWORD Result = KAVO_OK;
      // Pieces are sorted by extension in the order listed; a line with another extension is
      // skipped without an error.
      if (Extension == "MPG" || Extension == "SPB")
        Result = addPiece(Movie, Path);
      else if (Extension == "SSX")
        Result = addPiece(Index, Path);
      if (Result)
        return Result;
    }
    return KAVO_OK;
  }
  std::string MoviePath = extTapeFilePath(Letter, Number, "MPG");
  // A missing movie is no error on this path: the list stays empty and the result is still 0.
  if (tableStore().exists(MoviePath))
    addPiece(Movie, MoviePath);
  std::string CachePath;
  uint64_t CacheSize = 0;
  // An empty cache file does not count, and the index is then read from the medium.
  if (UseCache && extCacheFilePath(Letter, Number, CachePath) == 0 && extFileSize(CachePath, CacheSize) &&
      CacheSize > 0) {
    addPiece(Index, CachePath);
    return KAVO_OK;
  }
  std::string IndexPath = extTapeFilePath(Letter, Number, "SSX");
  if (tableStore().exists(IndexPath))
    addPiece(Index, IndexPath);
  return KAVO_OK;
}

} // namespace vaultdb
