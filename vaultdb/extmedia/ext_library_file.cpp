/*
 * Converts the library file's text to and from its fields in memory; opening, reading and writing
 * the file is left to the callers. The build functions lay fields at fixed offsets over a block of
 * '#', and the parse functions take them back from the same offsets, so a changed offset or width
 * affects both sides and media already written. The length prefix, not the blank padding, decides
 * where a name or Keycode ends.
 */
#include "vaultdb/extmedia/ext_library_file.h"

#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace vaultdb {

namespace {

constexpr const char *HeaderLines = "# QvxXLib\r\n"
                                    "# This file is used for Vidmora and will be modified automaticaly.\r\n"
                                    "# You CANNOT edit/remove/rename/move this file.\r\n"
                                    "FileVersion: 02.00.00.990913\r\n"
                                    "# (sizeof)ExtTapelibName:ExtTapelibName:InitializedDate:Keycode\r\n";
constexpr std::string_view FileVersionKey = "FileVersion: ";

// Offsets within the record.
constexpr size_t NameLengthAt = 0;
constexpr size_t NameAt = 4;
constexpr size_t DateAt = 261;
constexpr size_t KeyLengthAt = 279;
constexpr size_t KeyAt = 283;
constexpr size_t FillerAt = 412;

// Writes Width + 1 bytes, the last being the ':', so Record must already reach that far. "Jazz" at
// 4 with width 256 gives 4 letters, 252 blanks and a ':' at 260.
void putField(std::string &Record, size_t At, std::string_view Text, size_t Width) {
  Text = Text.substr(0, Width);
  std::memcpy(&Record[At], Text.data(), Text.size());
  std::memset(&Record[At + Text.size()], ' ', Width - Text.size());
  Record[At + Width] = ':';
}

// Three digits are copied, so Length must stay below 1000; the callers cut their text to 256 or
// 128 bytes first.
void putLength(std::string &Record, size_t At, size_t Length) {
  char Digits[8];
  std::snprintf(Digits, sizeof(Digits), "%03u", unsigned(Length));
  std::memcpy(&Record[At], Digits, 3);
  Record[At + 3] = ':';
}

// A three-digit length field whose value fits Width; false otherwise.
bool readLength(std::string_view Record, size_t At, size_t Width, size_t &Length) {
  Length = 0;
  for (size_t I = At; I < At + 3; ++I) {
    // Record is indexed without a size check, which relies on parseExtLibraryRecord having refused
    // short records. For the name "256" passes and "257" fails the width test below.
    if (Record[I] < '0' || Record[I] > '9')
      return false;
    Length = Length * 10 + size_t(Record[I] - '0');
  }
  return Length <= Width;
}

} // namespace

std::string buildExtLibraryHeader() {
  std::string Header(ExtLibraryHeaderSize, '#');
  std::memcpy(Header.data(), HeaderLines, std::strlen(HeaderLines));
  // The line end takes bytes 3070 and 3071, inside the block, so the record starts at exactly
  // 3072.
  Header[ExtLibraryHeaderSize - 2] = '\r';
  Header[ExtLibraryHeaderSize - 1] = '\n';
  return Header;
}

std::string buildExtLibraryRecord(const ExtLibraryRecord &Record) {
  std::string Out(ExtLibraryRecordSize, '#');
  std::string_view Name = std::string_view(Record.Name).substr(0, ExtLibraryNameMax);
  std::string_view Key = std::string_view(Record.Keycode).substr(0, ExtKeycodeLength);
  putLength(Out, NameLengthAt, Name.size());
  putField(Out, NameAt, Name, ExtLibraryNameMax);
  char Date[DateTextLength];
  // A date that cannot be formatted is written as 17 zeros, which keeps the fields behind it at
  // their offsets.
  if (!formatDateText(Record.InitializedDate, Date))
    std::memset(Date, '0', sizeof(Date));
  putField(Out, DateAt, std::string_view(Date, sizeof(Date)), DateTextLength);
  putLength(Out, KeyLengthAt, Key.size());
  putField(Out, KeyAt, Key, ExtKeycodeLength);
  static_assert(KeyAt + ExtKeycodeLength + 1 == FillerAt);
  return Out;
}

DWORD parseExtLibraryHeader(std::string_view Header, KavoVersionInfo &Version) {
  Version = {};
  size_t At = Header.find(FileVersionKey);
  if (At == std::string_view::npos)
    return KAVO_E_EXT_LIBRARY_DAMAGED;
  // A copy ends the text for the version reader, so it never reads past
  // the header it was given.
  std::string Value(Header.substr(At + FileVersionKey.size()));
  KavoVersion Parsed{};
  // A malformed version returns the reader's own code and leaves Version all zero, as set at the
  // start.
  if (DWORD Result = _KavoParseFileVersion(Value.c_str(), &Parsed))
    return Result;
  Version.Major = Parsed.Major;
  Version.Minor = Parsed.Minor;
  Version.Build = Parsed.Build;
  std::memcpy(Version.Date, Parsed.Date, sizeof(Parsed.Date));
  return KAVO_OK;
}

DWORD parseExtLibraryRecord(std::string_view Record, ExtLibraryRecord &Out) {
  Out = {};
  // 412 bytes cover every field and its separator, so the fixed-offset reads below stay inside
  // Record; the filler itself is not checked.
  if (Record.size() < FillerAt)
    return KAVO_E_EXT_LIBRARY_DAMAGED;
  size_t NameLength = 0, KeyLength = 0;
  if (!readLength(Record, NameLengthAt, ExtLibraryNameMax, NameLength) ||
      !readLength(Record, KeyLengthAt, ExtKeycodeLength, KeyLength))
    return KAVO_E_EXT_LIBRARY_DAMAGED;
  // The stored length is used as it is, so "005:" before "Jazz " keeps the trailing blank.
  Out.Name.assign(Record.substr(NameAt, NameLength));
  Out.Keycode.assign(Record.substr(KeyAt, KeyLength));
  // An unreadable date does not fail the record, since the name and Keycode are still usable.
  if (!parseDateText(Record.substr(DateAt, DateTextLength), Out.InitializedDate))
    Out.InitializedDate = {};
  // A name or key with a zero byte in it ends there, as the shared entry
  // keeps them zero-terminated.
  Out.Name.resize(std::strlen(Out.Name.c_str()));
  Out.Keycode.resize(std::strlen(Out.Keycode.c_str()));
  return KAVO_OK;
}

std::string makeExtKeycode(const KavoDateParts &Now, const std::string &LibraryPath, uint64_t Seed) {
  char Stamp[32];
  std::snprintf(Stamp, sizeof(Stamp), "%04u%02u%02u-%02u%02u%02u-", unsigned(Now.Year) % 10000u,
                unsigned(Now.Month), unsigned(Now.Day), unsigned(Now.Hour), unsigned(Now.Minute),
                unsigned(Now.Second));
  // For 7 March 2024, 14:05:09 on E the fixed part is "20240307-140509-E:\QvxXLib.sdb-", 31
  // characters, which leaves 97 to be drawn. A longer path leaves fewer, and the resize below cuts
  // an overlong key.
  std::string Key = std::string(Stamp) + LibraryPath + "-";
  static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 Random(Seed);
  // The array holds 62 characters and a terminator, so subtracting 2 from its size gives 61, the
  // last valid index.
  std::uniform_int_distribution<size_t> Pick(0, sizeof(Alphabet) - 2);
  while (Key.size() < ExtKeycodeLength)
    Key += Alphabet[Pick(Random)];
  Key.resize(ExtKeycodeLength);
  // ':' separates the fields of the record, so the one after the drive letter is replaced as well.
  for (char &C : Key)
    if (C == ':')
      C = '-';
  return Key;
}

int compareExtVersion(const KavoVersionInfo &A, const KavoVersionInfo &B) {
  const uint32_t Left[3] = {A.Major, A.Minor, A.Build};
  const uint32_t Right[3] = {B.Major, B.Minor, B.Build};
  // The first differing part decides: 1.9.5 against 2.0.0 gives -1 on the major number alone.
  for (int I = 0; I < 3; ++I)
    if (Left[I] != Right[I])
      return Left[I] < Right[I] ? -1 : 1;
  return 0;
}

} // namespace vaultdb
