// The external tape file of a capsule that the player keeps in a folder of
// this computer: an 8,192-byte file with a 2,048-byte header block and a
// fixed-column record block. The player reads and writes it itself, always in
// the layout with the four-digit tape ID, and never through the recordings
// database library.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <memory>
#include <string>

namespace roamview {

// Result codes, the recordings database library's.
enum TapeFileResult : int {
  TapeFileOk = 0,
  TapeFileCannotOpen = 7021,
  TapeFileHeaderWrite = 7022,
  TapeFileRecordWrite = 7023,
  TapeFileShortRead = 7024,
  TapeFileNoMemory = 10001,
  TapeFileBadVersion = 11007,
  TapeFileNoFolder = 13005,
  TapeFileNoVersion = 13023,
};

constexpr int TapeFileSize = 8192;
constexpr int TapeHeaderSize = 2048;
constexpr int TapeRecordSize = TapeFileSize - TapeHeaderSize;

struct TapeFileVersion {
  uint32_t Major = 2, Minor = 0, Build = 0;
  std::string Date; // eight digits with the century, "19990913"
};

// One capsule's tape file as a record; a new record holds the values of a
// capsule never played.
struct TapeFileInfo {
  uint32_t TapeID = 0;
  std::string TapeName;
  std::string CreatorName;
  uint32_t Type = 0;
  uint32_t TapelibID = 0;
  uint32_t BestScene = 0;
  KavoDateParts RecDate{};
  KavoDateParts DeleteDate{};
  KavoDateParts LastModifiedDate{};
  int64_t MovieSize = 0;
  int64_t IndexSize = 0;
  uint32_t Length = 0; // milliseconds
  uint32_t NotPlayed = 1;
  uint32_t Quality = 0;
  uint16_t Channel = 0;
  std::string Caption;
  uint32_t ReadOnly = 0;
  uint32_t Status = 3;
  uint32_t LastPlayed = 0;
  uint32_t Bookmark = 0;
  uint32_t Markvis = 0xFFFFFFFFu;
  uint32_t Delete = 0;
  uint16_t PlayCounter = 0;
  uint16_t ReadCounter = 0;
  KavoDateParts LastPlayedDate{};
  std::string Memo;
  TapeFileVersion FileVersion;
  int64_t WriteMovieSize = 0;
  int64_t WriteIndexSize = 0;
};

// Reads the tape file at Path (a suite path). On success Out holds a new
// record; on failure Out is left empty and the result says why.
int ReadTapeFile(const std::string &Path, std::unique_ptr<TapeFileInfo> &Out);

// The same over the file's bytes, for callers (and the fuzz target) that
// already hold them.
int ParseTapeFile(const uint8_t *Data, size_t Size, std::unique_ptr<TapeFileInfo> &Out);

// Writes the tape file of a capsule copied from a server: the capsule's
// fields with the two sizes as its movie and index sizes. The file appears
// complete or not at all (written beside it and renamed over it).
int WriteTapeFile(const TapeFileInfo &Capsule, int64_t MovieSize, int64_t IndexSize, const std::string &Path);

// The bytes WriteTapeFile writes, with LastModifiedDate as given.
std::string FormatTapeFile(const TapeFileInfo &Capsule, int64_t MovieSize, int64_t IndexSize,
                           const KavoDateParts &Now);

// 0 High Quality, 1 Standard Play, 2 Long Play (MPEG-1), 3 no family.
int QualityFamily(const TapeFileInfo &Info);

} // namespace roamview
