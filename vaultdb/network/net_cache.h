// The caches of a connected server's catalogue: three files per server
// (tapes, cabinets, reservations) in the network folder, shared by every
// process of the machine. Each file is a 4-byte record count and the records
// back to back; a record removed keeps its place with a valid flag of 0.
// Records are appended one at a time under the file's mutex and flushed, so
// other processes can list a catalogue while it still arrives.
#pragma once

#include "vaultdb/kavo_records.h"
#include "vaultdb/network/net_commands.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct NetTapeCacheRecord {
  uint32_t Valid;                       // 0
  uint32_t Kind;                        // 4: bits of the server's tape marks
  uint32_t ID;                          // 8: with the server number in the upper half
  uint32_t libID;                       // 12
  uint16_t PlayCounter;                 // 16: low byte counted plays, high byte open readers here
  uint16_t ReadCounter;                 // 18: opens here by client windows of type 2
  uint32_t Status;                      // 20
  char cStatus;                         // 24
  uint8_t Padding1[3];
  uint32_t IsNeverRead;                 // 28
  KavoDateParts LastPlayedDate;         // 32
  uint32_t LastPlayedPoint;             // 40
  uint32_t BestIndex;                   // 44
  uint32_t Bookmark;                    // 48
  KavoDateParts RecordDate;             // 52
  uint16_t Channel;                     // 60
  char Caption[257];                    // 62
  uint8_t Padding2;
  char Name[257];                       // 320
  char Memo[4097];                      // 577
  char Creator[65];                     // 4674
  uint8_t Padding3;
  uint32_t Type;                        // 4740
  KavoDateParts DeleteDate;             // 4744
  KavoDateParts LastModifiedDate;       // 4752
  int64_t MovieSize;                    // 4760
  int64_t IndexInfoSize;                // 4768
  uint32_t Length;                      // 4776
  uint16_t ReadLockClients;             // 4780
  uint8_t Padding4[2];
  uint32_t Quality;                     // 4784
  uint32_t WriteProtected;              // 4788
  int32_t Markvis;                      // 4792
  uint32_t IsDeleteAfterPlayed;         // 4796
  uint16_t NormalTapeIDListCounter;     // 4800
  uint16_t ListTapeIDListCounter;       // 4802
  uint8_t Padding5[4];
  int64_t AssignedTotalMovieSize;       // 4808
  int64_t AssignedTotalIndexInfoSize;   // 4816
  uint32_t VersionNumbers[3];           // 4824
  char VersionText[12];                 // 4836
  char Password[17];                    // 4848
  uint8_t Padding6[7];
};
static_assert(sizeof(NetTapeCacheRecord) == 4872);
static_assert(offsetof(NetTapeCacheRecord, Caption) == 62);
static_assert(offsetof(NetTapeCacheRecord, Name) == 320);
static_assert(offsetof(NetTapeCacheRecord, Memo) == 577);
static_assert(offsetof(NetTapeCacheRecord, Creator) == 4674);
static_assert(offsetof(NetTapeCacheRecord, Type) == 4740);
static_assert(offsetof(NetTapeCacheRecord, MovieSize) == 4760);
static_assert(offsetof(NetTapeCacheRecord, Quality) == 4784);
static_assert(offsetof(NetTapeCacheRecord, NormalTapeIDListCounter) == 4800);
static_assert(offsetof(NetTapeCacheRecord, AssignedTotalMovieSize) == 4808);
static_assert(offsetof(NetTapeCacheRecord, VersionNumbers) == 4824);
static_assert(offsetof(NetTapeCacheRecord, Password) == 4848);

struct NetTapelibCacheRecord {
  uint32_t Valid;                 // 0
  uint32_t TapelibID;             // 4
  char Name[257];                 // 8
  uint8_t Padding1;
  KavoDateParts CreateDate;       // 266
  KavoDateParts LastModifiedDate; // 274
  uint8_t Padding2[2];
  uint32_t IsSystemTapelib;       // 284
  char KeyCode[129];              // 288
  uint8_t Padding3[3];
  uint32_t ExtMediaVersion[3];    // 420
  char ExtMediaVersionText[12];   // 432
};
static_assert(sizeof(NetTapelibCacheRecord) == 444);
static_assert(offsetof(NetTapelibCacheRecord, CreateDate) == 266);
static_assert(offsetof(NetTapelibCacheRecord, IsSystemTapelib) == 284);
static_assert(offsetof(NetTapelibCacheRecord, ExtMediaVersion) == 420);

struct NetReserveCacheRecord {
  uint32_t Valid;            // 0
  uint32_t YoyakuID;         // 4
  uint32_t TapeID;           // 8
  KavoDateParts StartDate;   // 12
  KavoDateParts EndDate;     // 20
  KavoDateParts CreateDate;  // 28
  uint32_t ReserveType;      // 36
  uint32_t DayField;         // 40
  uint32_t IsAreaGotten;     // 44
  uint32_t Status;           // 48
  uint32_t IsAvailable;      // 52
  uint16_t StartMargin;      // 56
  uint16_t EndMargin;        // 58
};
static_assert(sizeof(NetReserveCacheRecord) == 60);
#pragma pack(pop)

// The kind bit of a server's tape mark.
uint32_t netKindOfMark(char Mark);

// A tape cache record from what the server told (every field of the record
// except the five local values, which stay 0).
void _KavoMakeNetTapeRecord(const NetTapeDetails &Tape, NetTapeCacheRecord &Record, uint32_t IdBase,
                            uint32_t Kind);
// What a cache record holds, back as the server's fields (the memo when Memo).
void netTapeDetailsOfRecord(const NetTapeCacheRecord &Record, NetTapeDetails &Tape, bool Memo);

// A new TapelibInfo (freed with KavoFreeTapelib) from the cabinet's record in
// the cache of server ServerID, named "HOST - cabinet" so that it reads apart
// from the local cabinets: 0, 16017, 16020 (no memory), 16021, or the cache's
// mutex and read codes.
DWORD _KavoNetReadTapelibRecord(HWND Window, DWORD TapelibID, DWORD ServerID, TapelibInfo **Out);

// The build run by the server thread: cabinets, reservations, tapes.
DWORD _KavoBuildServerCache(HWND Window, DWORD ServerID, DWORD NewServer, DWORD Automatic);

namespace vaultdb::net {
// Every record of a cache file (under its mutex): 0, 16005, or the open and
// read codes; a missing file reads as empty with Missing set.
template <class Record>
DWORD readCache(DWORD ServerID, const char *Kind, std::vector<Record> &Records, bool *Missing = nullptr);
// The first valid record with ID (16019/16021/16022 when none).
DWORD findTapeRecord(DWORD ServerID, DWORD TapeID, NetTapeCacheRecord &Record);
DWORD findTapelibRecord(DWORD ServerID, DWORD TapelibID, NetTapelibCacheRecord &Record);
DWORD findReserveRecord(DWORD ServerID, DWORD ReserveID, NetReserveCacheRecord &Record);
// Changes the first valid tape record with TapeID in place, under the cache
// mutex: 0, 16005, 16010, 16019, or the read and write codes.
DWORD updateTapeRecord(DWORD ServerID, DWORD TapeID, const std::function<void(NetTapeCacheRecord &)> &Change);
// Marks the first valid reservation record of TapeID removed.
DWORD removeReserveOfTape(DWORD ServerID, DWORD TapeID);
// Appends one record to an existing cache (count + 1).
DWORD appendTapeRecord(DWORD ServerID, const NetTapeCacheRecord &Record);
DWORD appendReserveRecord(DWORD ServerID, const NetReserveCacheRecord &Record);
} // namespace vaultdb::net
