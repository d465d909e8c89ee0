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
