// What the replies of the server fill: the entries of the list replies and
// the fields of the tape and cabinet information replies.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>
#include <vector>

// One "tape-list:" line.
struct NetTapeListEntry {
  int32_t TapeID = 0;
  int32_t TapelibID = 0;
  char Mark = 0;       // the server's tape mark ("N", "L", "P", "R", "*", "I", "E", ".")
  std::string Name;    // at most 258 characters
};

// One "lib-list:" line.
struct NetLibListEntry {
  int32_t TapelibID = 0;
  std::string Name;    // at most 259 characters
};

// One "reserve-list:" line; the dates carry no seconds.
struct NetReserveListEntry {
  int32_t ReserveID = 0;
  int32_t TapeID = 0;
  KavoDateParts Start{};
  KavoDateParts End{};
  std::string Name;    // the reserved tape's name, at most 259 characters
};

// The fields of a "GetTapeInfo" reply, and the memo of a "GetMemo" reply.
// Field names follow the tape information record; texts keep the lengths
// that record gives them.
struct NetTapeDetails {
  int32_t ID = 0;
  std::string Name;          // at most 256 characters
  KavoDateParts RecordDate{};
  std::string Creator;       // at most 64 characters
  int64_t MovieSize = 0;
  int32_t Type = 0;
  int32_t TapelibID = 0;
  int64_t IndexInfoSize = 0;
  int32_t Length = 0;
  int32_t Quality = 0;
  int32_t SourceChannel = 0;
  std::string SourceCaption; // at most 256 characters
  int64_t AssignedTotalMovieSize = 0;
  int64_t AssignedTotalIndexInfoSize = 0;
  KavoDateParts DeleteDate{};
  KavoDateParts LastModifiedDate{};
  int32_t ReadLockClients = 0;
  int32_t IsNeverRead = 0;
  int32_t WriteProtected = 0;
  int32_t Status = 0;
  int32_t LastPlayedPoint = 0;
  int32_t Bookmark = 0;
  int32_t Markvis = 0;
  int32_t IsDeleteAfterPlayed = 0;
  int32_t PlayCounter = 0;
  int32_t ReadCounter = 0;
  int32_t NormalTapeIDListCounter = 0;
  int32_t ListTapeIDListCounter = 0;
  char cStatus = 0;
  KavoDateParts LastPlayedDate{};
  std::string Password;      // at most 16 characters: the tape password's digest
  std::string Memo;          // at most 4096 characters
};

// The fields of a "GetLibInfo" reply.
struct NetLibDetails {
  int32_t TapelibID = 0;
  std::string Name;          // from the session's cabinet list; at most 256 characters
  KavoDateParts CreateDate{};
  KavoDateParts LastModifiedDate{};
  int32_t IsSystemTapelib = 0;
  std::string KeyCode;       // at most 128 characters
};

// Text capacities of the records above.
inline constexpr size_t NetTapeListNameMax = 258;
inline constexpr size_t NetListNameMax = 259;
inline constexpr size_t NetNameMax = 256;
inline constexpr size_t NetCreatorMax = 64;
inline constexpr size_t NetKeyCodeMax = 128;
inline constexpr size_t NetPasswordMax = 16;
inline constexpr size_t NetMemoMax = 4096;
inline constexpr size_t NetScanTextMax = 512; // a text value of a reply line
