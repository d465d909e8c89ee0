// Records that cross vaultdb's exports. Each is defined here once; callers use
// sizeof, never a literal size. Where a record is also stored as a line of a
// table file, the comment of each field gives its columns in that line.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>

// A local date and time in binary form, passed by value (8 bytes). In the
// table files a date is the 17-character text YYYYMMDDhhmmss000; all zeros
// means none.
struct KavoDateParts {
  uint16_t Year;    // 0
  uint8_t Month;    // 2
  uint8_t Day;      // 3
  uint8_t Hour;     // 4
  uint8_t Minute;   // 5
  uint8_t Second;   // 6
  uint8_t Fraction; // 7: left alone by the checks; 0 in a date made from a time
};
static_assert(sizeof(KavoDateParts) == 8);
static_assert(offsetof(KavoDateParts, Month) == 2);
static_assert(offsetof(KavoDateParts, Second) == 6);
static_assert(offsetof(KavoDateParts, Fraction) == 7);

// A parsed "FileVersion:" value such as 01.01.00.991001.
struct KavoVersion {
  uint32_t Major;
  uint32_t Minor;
  uint32_t Build;
  char Date[11]; // the date with its century, "19991001"; at most 10 characters
};

// The library's own version, as KavoGetVersionInfo hands it out (24 bytes).
struct KavoVersionInfo {
  uint32_t Major;  // 0
  uint32_t Minor;  // 4
  uint32_t Build;  // 8
  char Date[12];   // 12: text padded with zeros
};
static_assert(sizeof(KavoVersionInfo) == 24);
static_assert(offsetof(KavoVersionInfo, Date) == 12);

// One registered client window. In "VAULTDBClient.TRN" each is a 48-byte line
// from byte 4096 on, in ClientWindow order:
//   cols 0-9    ClientWindow  "%010d"
//   col  10     ':'
//   cols 11-20  OwnerWindow   "%010d"
//   col  21     ':'
//   cols 22-26  ClientType    "%5d" (right-aligned, space-padded)
//   col  27     ':'
//   cols 28-44  RegisteredAt  17-character date
//   col  45     ':'
//   cols 46-47  CR LF
// A free line is 46 spaces and CR LF.
struct KavoClientRecord {
  uint32_t ClientWindow;      // 0: the registered window (32-bit handle value)
  uint32_t OwnerWindow;       // 4: the window the liveness test looks up
  uint32_t ClientType;        // 8: KavoClientType of the registration
  KavoDateParts RegisteredAt; // 12: local time of the registration
};
static_assert(sizeof(KavoClientRecord) == 20);
static_assert(offsetof(KavoClientRecord, OwnerWindow) == 4);
static_assert(offsetof(KavoClientRecord, ClientType) == 8);
static_assert(offsetof(KavoClientRecord, RegisteredAt) == 12);

// One tape of the tape table "VAULTDBVideoCapsule.TRN": 1024 bytes of text,
// each field at a fixed column and followed by ':' (the Sep members). Numbers
// are zero-padded decimals ("%0*d"; Markvis -1 reads "-0000001"), texts are
// left-aligned and blank-padded after a field giving their length, dates are
// 17-character date texts (zeros for none), cStatus is one character. The
// tape's record file carries the same fields in the same order.
struct KavoTapeRecord {
  char TapeID[5];                     // 0    "%05d"
  char Sep0;
  char CreatorNameLength[2];          // 6    "%02d"
  char Sep1;
  char CreatorName[64];               // 9    text naming the creating program
  char Sep2;
  char Type[1];                       // 74   0 movie tape, 1 list tape
  char Sep3;
  char TapelibID[3];                  // 76   "%03d" the tape's cabinet
  char Sep4;
  char BestScene[10];                 // 80   "%010d"
  char Sep5;
  char RecDate[17];                   // 91
  char Sep6;
  char DeleteDate[17];                // 109
  char Sep7;
  char LastModifiedDate[17];          // 127
  char Sep8;
  char MovieSize[11];                 // 145  "%011lld" bytes of movie data
  char Sep9;
  char IndexSize[11];                 // 157  "%011lld" bytes of index data
  char Sep10;
  char Length[9];                     // 169  "%09d"
  char Sep11;
  char NotPlayed[1];                  // 179  1 until first played
  char Sep12;
  char Quality[2];                    // 181  "%02d"
  char Sep13;
  char CaptionLength[4];              // 184  "%04d"
  char Sep14;
  char Caption[256];                  // 189
  char Sep15;
  char Channel[4];                    // 446  "%04d"
  char Sep16;
  char ReadOnly[1];                   // 451
  char Sep17;
  char Status[1];                     // 453
  char Sep18;
  char LastPlayed[10];                // 455  "%010d"
  char Sep19;
  char Bookmark[10];                  // 466  "%010d"
  char Sep20;
  char Markvis[8];                    // 477  "%08d", -1 for none
  char Sep21;
  char Delete[1];                     // 486
  char Sep22;
  char TapeNameLength[3];             // 488  "%03d"
  char Sep23;
  char TapeName[256];                 // 492
  char Sep24;
  char PlayCounter[4];                // 749  "%04d"
  char Sep25;
  char ReadCounter[4];                // 754  "%04d"
  char Sep26;
  char LastPlayedDate[17];            // 759
  char Sep27;
  char TapePasswordLength[2];         // 777  "%02d"
  char Sep28;
  char TapePassword[16];              // 780
  char Sep29;
  char FolderID[2];                   // 797  "%02d"
  char Sep30;
  char CabinetID[3];                  // 800  "%03d" number within the folder
  char Sep31;
  char VideoCapsuleID[4];             // 804  "%04d"
  char Sep32;
  char cStatus;                       // 809  open-state character
  char Sep33;
  char AssignedTotalMovieSize[12];    // 811  "%012lld"
  char Sep34;
  char AssignedTotalIndexInfoSize[12];// 824  "%012lld"
  char Sep35;
  char UID[36];                       // 837  GUID text
  char Sep36;
  char GenreCode[5];                  // 874  "%05d", 99999 for none
  char Sep37;
  char SubgenreCode[5];               // 880  "%05d", 99999 for none
  char Sep38;
  char Filler[131];                   // 886  '#'
  char TrailerID[5];                  // 1017 the tape ID again
  char Crlf[2];                       // 1022
};
static_assert(sizeof(KavoTapeRecord) == 1024);
static_assert(offsetof(KavoTapeRecord, CreatorName) == 9);
static_assert(offsetof(KavoTapeRecord, RecDate) == 91);
static_assert(offsetof(KavoTapeRecord, MovieSize) == 145);
static_assert(offsetof(KavoTapeRecord, Caption) == 189);
static_assert(offsetof(KavoTapeRecord, Markvis) == 477);
static_assert(offsetof(KavoTapeRecord, TapeName) == 492);
static_assert(offsetof(KavoTapeRecord, PlayCounter) == 749);
static_assert(offsetof(KavoTapeRecord, TapePasswordLength) == 777);
static_assert(offsetof(KavoTapeRecord, VideoCapsuleID) == 804);
static_assert(offsetof(KavoTapeRecord, cStatus) == 809);
static_assert(offsetof(KavoTapeRecord, UID) == 837);
static_assert(offsetof(KavoTapeRecord, SubgenreCode) == 880);
static_assert(offsetof(KavoTapeRecord, Filler) == 886);
static_assert(offsetof(KavoTapeRecord, TrailerID) == 1017);

// A drive of the drive table, as KavoGetDriveInfo fills it.
struct DriveInfo {
  uint32_t DriveID;  // 1 to 26; 0 for a free slot
  char DriveName;    // the upper-case letter; a blank for a free slot
  uint32_t DriveType; // the drive kind as the system reports it
};

// A recording folder, as KavoGetFolderInfo fills it. The three texts are
// separate heap copies freed by KavoFreeFolder; the record is the caller's.
struct FolderInfo {
  uint32_t FolderID;
  uint32_t DriveID;
  char *FolderLabel; // cut to its stored length
  char *FolderName;  // the directory below the drive root, without drive and leading backslash
  char *FolderKey;   // the 36 stored characters as they stand
  uint32_t IsActive;
  uint32_t IsReadOnly;
  uint32_t Status;   // 0 in use, 1 directory missing, 2 the demo folder
};

// A cabinet, as KavoGetTapelibInfo returns it (freed with KavoFreeTapelib).
struct TapelibInfo {
  uint32_t TapelibID;
  char *TapelibName;             // a 257-byte buffer of its own
  KavoDateParts CreateDate;
  KavoDateParts LastModifiedDate;
  uint32_t IsSystemTapelib;      // 1 for the system cabinets
  char KeyCode[132];             // a removable medium's library key; empty for local cabinets
  uint32_t ExtMediaMajor;        // the library version of a removable medium;
  uint32_t ExtMediaMinor;        // local cabinets carry 2, 0, 0, "199909101"
  uint32_t ExtMediaBuild;
  char ExtMediaVersionText[12];
};

// The free space of a listed drive, as KavoGetMediaInfo returns it (freed
// with KavoFreeMediaInfo). FreeBytes keeps a reserve back: 1 GiB on C:,
// 100 MiB elsewhere, and is 0 when the drive has less than that.
struct MediaInfo {
  char DriveLetter;  // as asked
  int64_t TotalBytes;
  int64_t FreeBytes;
};

// ---------------------------------------------------------------------------
// Reservations (timer recordings)
// ---------------------------------------------------------------------------

// One reservation, as KavoGetReserveInfo returns it (freed with
// KavoFreeReserve). The first 56 bytes are also the start of its entry in
// the shared reservation table.
struct ReserveInfo {
  uint32_t YoyakuID;          // 0: reservation ID 1 to 800
  KavoDateParts CreateDate;   // 4
  KavoDateParts StartDate;    // 12
  KavoDateParts EndDate;      // 20
  uint32_t TapeID;            // 28: the bound tape
  uint32_t ReserveType;       // 32: 0 once, 2 repeated on the weekdays of DayField
  uint32_t DayField;          // 36: weekday bits 0-6; stored as given (0 to 99999)
  uint32_t IsAreaGotten;      // 40: 1 when the tape's disk space is reserved for the whole recording
  uint32_t Status;            // 44: 0, 1 or 9, the clients' own
  uint32_t IsAvailable;       // 48: 0 or 1
  uint16_t StartMargin;       // 52: 0 to 999, the clients' own
  uint16_t EndMargin;         // 54
  uint32_t Reserved;          // 56: 0
  uint32_t FolderID;          // 60: the folder whose reservation file holds it
  uint32_t RecordNumber;      // 64: its record in that file, 1 to 100
  uint32_t VideoCapsuleID;    // 68: the tape's capsule-list entry in that folder
  GUID ChannelID;             // 72: all zero here; read it with KavoGetReserveChannelID
};
static_assert(sizeof(ReserveInfo) == 88);
static_assert(offsetof(ReserveInfo, CreateDate) == 4);
static_assert(offsetof(ReserveInfo, TapeID) == 28);
static_assert(offsetof(ReserveInfo, StartMargin) == 52);
static_assert(offsetof(ReserveInfo, FolderID) == 60);
static_assert(offsetof(ReserveInfo, ChannelID) == 72);

// ---------------------------------------------------------------------------
// Removable-media libraries
// ---------------------------------------------------------------------------

// One drive letter's entry of the shared table of mounted media (26 entries,
// entry n for letter 'A' + n), and the copy the external-media exports hand
// out (freed with KavoFreeExtMediaTableInfo).
struct ExtMediaTableInfo {
  uint32_t TapelibID;             // 0: 33000 + (letter - 'A') * 1000
  char ExtTapelibName[257];       // 4: zero-terminated library name
  KavoDateParts InitializedDate;  // 262: when the medium was initialised
  uint32_t DriveType;             // 272: 2 removable, 3 fixed, 4 remote, 5 CD-ROM; 0 before it was read
  uint32_t IsMounted;             // 276
  uint32_t Reserved;              // 280: always 0
  char KeyCode[129];              // 284: zero-terminated key of the medium
  KavoVersionInfo Version;        // 416: the library file's version; all zero without a library
  uint32_t IsMountable;           // 440: a readable library that is not mounted
};
static_assert(sizeof(ExtMediaTableInfo) == 444);
static_assert(offsetof(ExtMediaTableInfo, ExtTapelibName) == 4);
static_assert(offsetof(ExtMediaTableInfo, InitializedDate) == 262);
static_assert(offsetof(ExtMediaTableInfo, DriveType) == 272);
static_assert(offsetof(ExtMediaTableInfo, IsMounted) == 276);
static_assert(offsetof(ExtMediaTableInfo, KeyCode) == 284);
static_assert(offsetof(ExtMediaTableInfo, Version) == 416);
static_assert(offsetof(ExtMediaTableInfo, IsMountable) == 440);

// The network player files on a medium compared with the installed ones, as
// KavoGetExtToolInfo fills the caller's record.
struct ExtToolInfo {
  uint32_t IsPresent;          // 0: every listed file is on the medium
  uint32_t IsSizeDifferent;    // 4
  uint32_t IsVersionDifferent; // 8: the first file's version text differs
  uint32_t TotalSize;          // 12: sum of the installed files' sizes
};
static_assert(sizeof(ExtToolInfo) == 16);

// ---------------------------------------------------------------------------
// Tape information record
// ---------------------------------------------------------------------------

// One data file of an open tape (movie, index or list data), chained; defined
// by the tape code (vaultdb/tapes/data_files.h). Callers see only pointers.
struct KavoDataFile;
// The state of a tape opened on a network server; defined by the network code.
struct NetRemoteTape;

// A named file mapping and its view, held by an open tape of a removable
// medium; KavoFreeTape unmaps and closes both.
struct KavoMappedView {
  HANDLE Mapping;
  void *View;
};

// A tape as vaultdb hands it out (KavoGetTapeInfo, KavoGetTapeInfoLight, the
// open exports) and takes it back (KavoFreeTape, the close exports). The same
// record is the handle of an open tape: the fields from OpenMode on are its
// open state. Texts are heap copies owned by the record; dates all zero mean
// "not set". PlayCounter handed to a caller counts only the players.
struct TapeInfo {
  uint32_t ID;
  char *Name;
  char *Creator;
  uint32_t Type;                       // 0 movie tape, 1 list tape
  uint32_t libID;                      // the cabinet holding the tape
  uint32_t BestIndex;
  char *ListTapeFileName;              // the list file of an open list tape
  KavoDateParts RecordDate;
  KavoDateParts DeleteDate;
  KavoDateParts LastModifiedDate;
  int64_t MovieSize;
  int64_t IndexInfoSize;
  uint32_t Length;                     // milliseconds
  uint16_t ReadLockClients;            // always 0 for local tapes
  uint32_t IsNeverRead;
  uint32_t Quality;                    // tape quality code
  uint16_t Channel;
  char *Caption;
  uint32_t WriteProtected;
  uint32_t Status;                     // 0 recorded, 2 being written, 3 new, 4 pre-allocated, 5 movie deleted, 9 damaged
  uint32_t LastPlayedPoint;
  uint32_t Bookmark;
  int32_t Markvis;                     // -1 none
  uint32_t IsDeleteAfterPlayed;
  uint16_t PlayCounter;
  uint16_t ReadCounter;
  uint16_t NormalTapeIDListCounter;    // a list tape's movie tapes (full reader)
  char *NormalTapeIDList;              // "12:7:" tape IDs
  uint16_t ListTapeIDListCounter;      // a movie tape's list tapes (full reader)
  char *ListTapeIDList;
  int64_t assignedTotalMovieSize;      // movie bytes readers may read
  int64_t assignedTotalIndexInfoSize;  // index bytes readers may read
  char cStatus;                        // 'W' while a writer stamps the record
  KavoDateParts LastPlayedDate;
  char *Memo;                          // full reader only
  KavoVersionInfo Version;             // 2, 0, 0, "199909101"
  char *Password;                      // the stored digest of the tape password, empty for none
  // Open state.
  uint32_t OpenMode;                   // 0 reading, 1 writing
  KavoDataFile *MovieFiles;
  KavoDataFile *CurrentMovieFile;
  KavoDataFile *IndexFiles;
  KavoDataFile *CurrentIndexFile;
  int64_t MovieBytes;                  // movie (list) bytes written through the handle
  int64_t MoviePos;
  int64_t IndexBytes;                  // index growth through the handle
  int64_t IndexPos;
  uint32_t OpenTime;                   // seconds since 1970
  uint32_t LastFlushTime;              // a reader's last reload, a writer's last record stamp
  uint32_t OpenCheckTime;              // last free-space measurement
  int64_t MediumFree;
  TapeInfo *Next;                      // released with this record
  uint32_t IsLocal;                    // 1 local tables, 0 removable medium
  uint32_t OpenFlag;                   // always 1
  HANDLE OpenHandle;                   // closed by KavoFreeTape when set
  KavoMappedView PendingMapping;       // removable-medium tapes
  KavoMappedView PlayingMapping;
  NetRemoteTape *RemoteTape;           // a tape opened on a network server
  uint32_t FolderID;
  uint32_t CabinetID;                  // number within the folder
  uint32_t VideoCapsuleID;
  char UID[37];
  int32_t Genre;                       // 99999 none
  int32_t Subgenre;
  // A writer's watch on its tape: the tick of its last look at whether the
  // tape still stands, and whether it found it deleted (every later write
  // and the close then fail).
  uint64_t WriterCheckTick;
  uint32_t WriterLost;
};

// ---------------------------------------------------------------------------
// Network servers (the network client)
// ---------------------------------------------------------------------------

// One server of the machine's server table (slot i holds server number
// i + 1), and the copy KavoGetServerInfo hands out (freed with
// KavoFreeServer). Password holds the server key derived from the password
// (common/secret_digest.h), never the password itself.
struct ServerInfo {
  uint16_t ServerID;       // 0: 1 to 10
  char HostName[33];       // 2: upper case, zero-terminated
  char Password[33];       // 35: the server key, zero-terminated
  uint32_t State;          // 68: 0 not connected, 1 connected, 2 connecting
  uint32_t IsListFunction; // 72: 1; 0 once the server turned out to lack the list function
};
static_assert(sizeof(ServerInfo) == 76);
static_assert(offsetof(ServerInfo, HostName) == 2);
static_assert(offsetof(ServerInfo, Password) == 35);
static_assert(offsetof(ServerInfo, State) == 68);
static_assert(offsetof(ServerInfo, IsListFunction) == 72);

// One registered server (most recent first, at most 20), as
// KavoGetRegServerInfo hands it out and KavoUpdateRegServer takes it. The
// password given is stored as its server key, and the key is what comes back.
struct RegServerInfo {
  char HostName[33];    // 0: upper case, zero-terminated; the key of the entry
  char Password[35];    // 33: zero-terminated
  uint32_t AutoConnect; // 68: 1 connect at database open
};
static_assert(sizeof(RegServerInfo) == 72);
static_assert(offsetof(RegServerInfo, Password) == 33);
static_assert(offsetof(RegServerInfo, AutoConnect) == 68);

// The server names a discovery found, as KavoBrowseServer hands them out: a
// chain in the order the answers arrived, owned by the library until the
// next browse.
struct KavoServerNameNode {
  KavoServerNameNode *Next;
  KavoServerNameNode *Prev;
  const char *Name;
};
struct KavoServerNameList {
  void *Reserved;
  KavoServerNameNode *Head;
  KavoServerNameNode *Tail;
  uint32_t Count;
};

// ---------------------------------------------------------------------------
// Tape attributes: the genre name file's lookups
// ---------------------------------------------------------------------------
// Both names of a genre and subgenre (KavoGenreCodeToString2), each a
// separate heap text; freed together with KavoFreeGenreString2.
struct KavoGenreNamePair {
  char *Genre;
  char *Subgenre;
};

// The genre codes of the genre file in file order (KavoGetTapeGenreCodeList),
// filled into a caller's buffer of 4 + 65536 * 4 bytes.
struct KavoGenreCodeList {
  uint16_t Count; // 0
  uint16_t Reserved;
  uint32_t Codes[65536]; // 4
};
static_assert(sizeof(KavoGenreCodeList) == 262148);
static_assert(offsetof(KavoGenreCodeList, Codes) == 4);

// ---------------------------------------------------------------------------
// Capsule copy and move: progress reports and selections
// ---------------------------------------------------------------------------
// The progress of a copy or move (288 bytes), filled before each report.
struct KavoProgressBlock {
  uint32_t Count;   // 0: capsules of the whole operation (1 when nothing else is known)
  uint32_t Ordinal; // 4: raised by one before each capsule of a selection or group
  uint64_t Total;   // 8: bytes of the current capsule
  uint64_t Done;    // 16: bytes of it handled so far
  char Name[264];   // 24: the current capsule's name, zero-terminated
};
static_assert(sizeof(KavoProgressBlock) == 288);
static_assert(offsetof(KavoProgressBlock, Total) == 8);
static_assert(offsetof(KavoProgressBlock, Done) == 16);
static_assert(offsetof(KavoProgressBlock, Name) == 24);

// The two kinds of caller callback; a result of 1 cancels the operation.
// The first gets total and done as two 32-bit halves each, low half first.
typedef DWORD(WINAPI *KavoProgressCallback)(DWORD TotalLow, DWORD TotalHigh, DWORD DoneLow, DWORD DoneHigh);
typedef DWORD(WINAPI *KavoProgressBlockCallback)(KavoProgressBlock Block);

// A selection of tapes for the multi copy and move exports.
struct KavoTapeIDList {
  uint32_t Reserved; // not read
  uint32_t *TapeIDs;
  uint32_t Count;
};
