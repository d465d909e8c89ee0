// The library file "QvxXLib.sdb" in the root of a removable medium: exactly
// 4096 bytes of text, a 3072-byte header block and one 1024-byte record.
//
//   record offset  width  field
//     0            3      length of the name, "%03d"
//     4            256    name, left-aligned, blank-padded
//     261          17     InitializedDate, "%Y%m%d%H%M%S000" local time
//     279          3      length of the Keycode, "%03d"
//     283          128    Keycode, left-aligned, blank-padded
//   each field is followed by ':'; the rest of the record is '#' and it has
//   no line end.
//
// The medium is outside input: the parsers below read only the bytes they
// are given and refuse lengths that point outside their field.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultdb {

inline constexpr const char *ExtLibraryFileName = "QvxXLib.sdb";
inline constexpr const char *ExtTapeDirectoryName = "QvxExt";
inline constexpr uint32_t ExtLibraryHeaderSize = 3072;
inline constexpr uint32_t ExtLibraryRecordSize = 1024;
inline constexpr uint32_t ExtLibraryNameMax = 256;
inline constexpr uint32_t ExtKeycodeLength = 128;

// The version every library of this release is written with, and the one
// whose media may be changed.
inline constexpr KavoVersionInfo ExtLibraryVersion = {2, 0, 0, {'1', '9', '9', '9', '0', '9', '1', '0', '1', 0, 0, 0}};

// What the record of a library file holds.
struct ExtLibraryRecord {
  std::string Name;
  KavoDateParts InitializedDate{};
  std::string Keycode;
};

// The 3072-byte header block, byte for byte.
std::string buildExtLibraryHeader();
// The 1024-byte record. Name is cut to 256 bytes and Keycode to 128.
std::string buildExtLibraryRecord(const ExtLibraryRecord &Record);

// The version of a header block: 0, 13004 without "FileVersion: ", 11007 for
// a malformed version text.
DWORD parseExtLibraryHeader(std::string_view Header, KavoVersionInfo &Version);
// The fields of a record: 0, or 13004 when it is short or a length field is
// not three digits within its field. A date that is not 17 digits reads as
// no date.
DWORD parseExtLibraryRecord(std::string_view Record, ExtLibraryRecord &Out);

// A new Keycode for the library file at LibraryPath: the local time as
// "%Y%m%d-%H%M%S-", the path and "-", cut or filled up to 128 characters
// with characters drawn from a-z, A-Z and 0-9; every ':' becomes '-'.
std::string makeExtKeycode(const KavoDateParts &Now, const std::string &LibraryPath, uint64_t Seed);

// Compares major, then minor, then build (the date takes no part).
int compareExtVersion(const KavoVersionInfo &A, const KavoVersionInfo &B);

} // namespace vaultdb
