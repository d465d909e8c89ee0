// The recordings database: the one header every client of vaultdb includes.
//
// A client sets the window property "Vidmora 1.0" to 1 on one of its windows,
// calls KavoDBInitialize with that window and its KavoClientType, passes the
// same window first to every later Kavo call and ends with KavoDBClose. Every
// export returns an unsigned KavoErrorCode, 0 for success.
#pragma once

#include "platform/kernel/types.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/kavo_records.h"

// The window property that marks a client window; its value must be 1.
#define KAVO_CLIENT_PROPERTY "Vidmora 1.0"

// ---------------------------------------------------------------------------
// Session and client registration
// ---------------------------------------------------------------------------

// Registers Window as a client of ClientType (0 to 12). 0; 10016 when a lock
// of the set-up timed out; 10017 when any step failed, including a refused
// registration (bad type, window without the property, already registered).
TAVISK_EXPORT DWORD KavoDBInitialize(HWND Window, DWORD ClientType);

// Ends the registration of Window made by this process. 0; 11005 when this
// process did not register Window; 9015 when the client lock timed out.
TAVISK_EXPORT DWORD KavoDBClose(HWND Window);

// The registered window with the smallest handle (0 when none).
TAVISK_EXPORT DWORD KavoFirstClient(HWND Window, HWND *First);

// The first registered window whose handle is greater than Current (compared
// as signed 32-bit numbers), or 0 at the end. Current need not be registered.
TAVISK_EXPORT DWORD KavoNextClient(HWND Window, HWND *Next, HWND Current);

// Writes a fresh, empty client table, replacing any existing one.
TAVISK_EXPORT DWORD KavoCreateClientDataFile(void);

// ---------------------------------------------------------------------------
// Change notices (messages KAVO_MSG_NOTICE and KAVO_MSG_NOTICE_WIDE)
// ---------------------------------------------------------------------------

// Decodes the lParam of KAVO_MSG_NOTICE. The sender type is sign-extended from
// its six bits, so a sender that is no registered client reads as -1
// (0xFFFFFFFF). Always 0; a null output is left out.
TAVISK_EXPORT DWORD KavoEvalBroadcastMessage(DWORD LParam, DWORD *SenderType, DWORD *Code, DWORD *Value);

// Decodes KAVO_MSG_NOTICE_WIDE: Out[0] sender type (sign-extended as above),
// Out[1] code, Out[2] the 32-bit value (wParam). 8002 when Out is null.
TAVISK_EXPORT DWORD KavoEvalBroadcastMessage2(DWORD WParam, DWORD LParam, DWORD Out[3]);

// Tells every subscribed client that the timer recording ReservationID starts
// (notice KAVO_BC_RESERVE_RECORDING_STARTS).
TAVISK_EXPORT DWORD KavoInformStartReserveRecording(HWND Window, WORD ReservationID);

// ---------------------------------------------------------------------------
// Identifiers (no client window)
// ---------------------------------------------------------------------------

// The drive letter of a tape's removable drive, 0 for a local tape; 1008.
TAVISK_EXPORT DWORD KavoTapeIDToDriveName(DWORD TapeID, char *DriveLetter);
// The drive letter of a cabinet's removable drive, 0 for a local one; 3006.
TAVISK_EXPORT DWORD KavoTapelibIDToDriveName(DWORD TapelibID, char *DriveLetter);
// The external tape file of a removable drive's tape, "X:\QvxExt\NNNN.SVD"
// (Path holds at least MAX_PATH bytes); 1008 for a tape that is not on one.
TAVISK_EXPORT DWORD KavoTapeIDToSDBPath(DWORD TapeID, char *Path);
// The cabinet ID of a removable drive named by its letter ("c:" or "C"); 11006.
TAVISK_EXPORT DWORD KavoDriveNameToTapelibID(const char *DriveName, DWORD *TapelibID);
// The tape ID of the Number-th tape of a cabinet; 3006 bad cabinet, 1008 bad number.
TAVISK_EXPORT DWORD KavoGenerateExtTapeID(DWORD TapelibID, DWORD Number, DWORD *TapeID);

// Copies KavoVersionInfo (24 bytes) to Out.
TAVISK_EXPORT DWORD KavoGetVersionInfo(HWND Window, DWORD Out[6]);

// ---------------------------------------------------------------------------
// Tape table
// ---------------------------------------------------------------------------

// The first used tape (of cabinet CabinetID, or of any cabinet for 0) in ID
// order; *TapeID is 0 when there is none. 0; 9003 when the tape lock timed
// out; 7001, 7009 or 7014 when the table header cannot be read.
TAVISK_EXPORT DWORD KavoFirstTape(HWND Window, DWORD *TapeID, DWORD CabinetID);
// The same after CurrentID (0 to 8000); 1008 for a CurrentID above 8000.
TAVISK_EXPORT DWORD KavoNextTape(HWND Window, DWORD *TapeID, DWORD CurrentID, DWORD CabinetID);
// Open states are kept in the tape records: both always give 0 and store 0.
TAVISK_EXPORT DWORD KavoFirstReadingTape(HWND Window, DWORD *TapeID);
TAVISK_EXPORT DWORD KavoFirstWritingTape(HWND Window, DWORD *TapeID);

// ---------------------------------------------------------------------------
// Drives and the media list
// ---------------------------------------------------------------------------

// Lists the drive of Path's first letter in the drive table. 0 and the new
// ID; 9016 drive lock time-out; 5016 listed already; 5014 table full; 5013
// the path's root is of unknown kind or missing; 5006, 5008, 5012; *DriveID
// stays 0 unless it succeeds.
TAVISK_EXPORT DWORD KavoAddDrive(HWND Window, const char *Path, DWORD *DriveID);
// The drive with ID 1 to 26 (5015 otherwise); a free slot reads back as ID
// 0, a blank and type 0. 5006, 5007, 5008.
TAVISK_EXPORT DWORD KavoGetDriveInfo(HWND Window, DWORD DriveID, DriveInfo *Info);

// Lists or unlists the drive of a one-character letter text (11001 empty,
// 5018 longer, 11003 blank). Append: 5003 for A, B and drives that are not
// fixed or network drives, 5001 listed already; notice 31. Delete: 5005 for
// the database's own drive, 5002 not listed; notice 32.
TAVISK_EXPORT DWORD KavoAppendMedia(HWND Window, const char *DriveLetter);
TAVISK_EXPORT DWORD KavoDeleteMedia(HWND Window, const char *DriveLetter);
// The sizes of a listed drive; 5002 when not listed or unreadable; 10001.
TAVISK_EXPORT DWORD KavoGetMediaInfo(HWND Window, char DriveLetter, MediaInfo **Info);
TAVISK_EXPORT DWORD KavoFreeMediaInfo(HWND Window, MediaInfo *Info);
// Listed letters in upper-case order; 0 at the end.
TAVISK_EXPORT DWORD KavoFirstMedia(HWND Window, char *DriveLetter);
TAVISK_EXPORT DWORD KavoNextMedia(HWND Window, char *DriveLetter, char Current);

// ---------------------------------------------------------------------------
// Recording folders (IDs 1 to 8; 14010 for another ID unless said)
// ---------------------------------------------------------------------------

// Registers the folder at Path ("X:\dir") labelled Label (at most 61 bytes;
// the path below the drive root at most 256): lists its drive, makes the
// directory and the folder's own cabinet table, posts notice 40. 0 and the
// ID; 14021 when a folder with this path (any letter case) is registered and
// active; 14009 when no slot is left; 14019, 14020, 11003 for bad texts.
TAVISK_EXPORT DWORD KavoAddFolder(HWND Window, const char *Path, const char *Label, DWORD *FolderID);
// Any of the eight records, used or not (a free one reads back blank);
// free the texts with KavoFreeFolder. 10001, 9017, 14001, 14002, 14003.
TAVISK_EXPORT DWORD KavoGetFolderInfo(HWND Window, DWORD FolderID, FolderInfo *Info);
TAVISK_EXPORT DWORD KavoFreeFolder(HWND Window, FolderInfo *Info);
// Active folders whose directory was not found missing, in ID order; 0 at the end.
TAVISK_EXPORT DWORD KavoFirstFolder(HWND Window, DWORD *FolderID);
TAVISK_EXPORT DWORD KavoNextFolder(HWND Window, DWORD *FolderID, DWORD PreviousID);
// Take a folder out of use: its tapes leave the tape table and its cabinets
// the central cabinet table; its files and own tables stay on disk. 14013
// for folder 1. Delete: 14014 for the default folder, 14023 while one of its
// tapes is recorded, 14024 while one is open. Remove: marks the folder
// missing and first makes cabinet 2 the default (15001 when it cannot).
// Notice 41 after success.
TAVISK_EXPORT DWORD KavoDeleteFolder(HWND Window, DWORD FolderID);
TAVISK_EXPORT DWORD KavoRemoveFolder(HWND Window, DWORD FolderID);
// Makes a deleted or removed folder active again (a demo folder stays one);
// 14021 when it is active already; 14003 for a bad ID.
TAVISK_EXPORT DWORD KavoReRegistFolder(HWND Window, DWORD FolderID);
// Value 0 or 1; 14003 for a bad ID.
TAVISK_EXPORT DWORD KavoSetReadOnlyForFolder(HWND Window, DWORD FolderID, DWORD Value);
// 11001 empty, 14019 longer than 61 bytes, 11003 only blanks or a control
// character; 14010 when the record cannot be read; 14012 read-only folder.
TAVISK_EXPORT DWORD KavoSetFolderLabel(HWND Window, const char *Label, DWORD FolderID);
// The label of the used folder whose "X:\dir" equals Path byte for byte;
// 14016 when none; 9001. Free with KavoFreeFolderLabel.
TAVISK_EXPORT DWORD KavoGetFolderLabel(HWND Window, const char *Path, char **Label);
TAVISK_EXPORT DWORD KavoFreeFolderLabel(HWND Window, char *Label);
// Folders on drive Letter (compared byte for byte) joined with '|': paths
// or IDs. Flags: 1 active, 2 deleted, 4 removed. Nothing matching: *Count
// 0 and *List untouched. Free with KavoFreeFolderList.
TAVISK_EXPORT DWORD KavoGetFolderList(HWND Window, char Letter, DWORD Flags, DWORD *Count, char **List);
TAVISK_EXPORT DWORD KavoGetFolderListID(HWND Window, char Letter, DWORD Flags, DWORD *Count, char **List);
TAVISK_EXPORT DWORD KavoFreeFolderList(HWND Window, char *List);
// The folder of a cabinet; 3007 and 0 when it cannot be read.
TAVISK_EXPORT DWORD KavoTapelibID2FolderID(HWND Window, DWORD TapelibID, DWORD *FolderID);
// The central ID of the default cabinet; 3007.
TAVISK_EXPORT DWORD KavoGetDefaultCabinet(HWND Window, DWORD *TapelibID);
// 3007 no such cabinet, 3011 a demo folder's, 3010 a read-only folder's.
TAVISK_EXPORT DWORD KavoSetDefaultCabinet(HWND Window, DWORD TapelibID);

// ---------------------------------------------------------------------------
// Cabinets (local IDs 1 to 3200; ID 1 is the system cabinet "alias", ID 2
// the default cabinet of a new database). The cabinet lock gives 9001.
// ---------------------------------------------------------------------------

// Creates a cabinet in folder FolderID (KavoCreateTapelib: in the default
// folder). Names: at most 256 bytes (3005), not empty (11001), not only
// blanks and without control characters (11003). 3003 when full.
TAVISK_EXPORT DWORD KavoAddCabinet(HWND Window, DWORD *TapelibID, const char *Name, DWORD FolderID);
TAVISK_EXPORT DWORD KavoCreateTapelib(HWND Window, DWORD *TapelibID, const char *Name);
// 3006 bad ID, 3007 free slot, 3008 system cabinet or read-only folder,
// 3010 the default cabinet, 3009 a cabinet holding tapes.
TAVISK_EXPORT DWORD KavoDeleteTapelib(HWND Window, DWORD TapelibID);
// 3006, 3007, 3011 demo folder, 1010 read-only folder, 3008 system cabinet.
TAVISK_EXPORT DWORD KavoSetTapelibName(HWND Window, DWORD TapelibID, const char *Name);
// The first cabinet whose display name equals Name without regard to case;
// 0 when none (result 0).
TAVISK_EXPORT DWORD KavoQueryTapelibName(HWND Window, const char *Name, DWORD *TapelibID);
// The same with stored names, in folder FolderID only (0: any folder).
TAVISK_EXPORT DWORD KavoQueryTapelibName2(HWND Window, const char *Name, DWORD *TapelibID, DWORD FolderID);
// Cabinets of active folders from ID 2 upward; 3007 and 0 at the end.
TAVISK_EXPORT DWORD KavoFirstTapelib(HWND Window, DWORD *TapelibID);
TAVISK_EXPORT DWORD KavoNextTapelib(HWND Window, DWORD *TapelibID, DWORD CurrentID);
// Cabinets of one folder (0: every cabinet from ID 2), as central IDs; 0
// and result 0 at the end.
TAVISK_EXPORT DWORD KavoFirstCabinet(HWND Window, DWORD *TapelibID, DWORD FolderID);
TAVISK_EXPORT DWORD KavoNextCabinet(HWND Window, DWORD *TapelibID, DWORD CurrentID, DWORD FolderID);
// A new TapelibInfo with the display name (free with KavoFreeTapelib):
// with two or more active folders, "label - name". 3006, 3007.
TAVISK_EXPORT DWORD KavoGetTapelibInfo(HWND Window, DWORD TapelibID, TapelibInfo **Info);
TAVISK_EXPORT DWORD KavoFreeTapelib(HWND Window, TapelibInfo *Info);
// A heap copy of the stored name (free with KavoFreeCabinetName).
TAVISK_EXPORT DWORD KavoGetCabinetName(HWND Window, DWORD TapelibID, char **Name);
TAVISK_EXPORT DWORD KavoFreeCabinetName(HWND Window, char *Name);

// ---------------------------------------------------------------------------
// Developer reports: formatted into a buffer of their own and discarded;
// nothing is shown, logged or stored. Each returns the report's length.
// ---------------------------------------------------------------------------

TAVISK_EXPORT int _KavoMessage(const char *Text);
TAVISK_EXPORT int _KavoWarning(const char *Text);
TAVISK_EXPORT int _KavoError(const char *Text);

// ---------------------------------------------------------------------------
// Reservations (timer recordings; IDs 1 to 800, valid while any process has
// the library loaded). Each takes the reservation table mutex (4029 when it
// is not had within 5 s, 4031 when the table cannot be mapped). Notices are
// posted only after success.
// ---------------------------------------------------------------------------

// Binds the new, empty movie tape TapeID (Status 3) to Start..End and
// reserves its disk space. Refusals, all before anything is written: 4002,
// 4001, 4003; 1002 list tape, 1010 write-protected, 1023 recorded, 1024
// pre-allocated, 1012 movie data deleted, 1030 damaged, 1013 other status;
// the time checks 1016, 4008, 4009, 4011, 4023, 4013, 4014, 4015, 4016,
// 4021, 4010 (unless AllowImminent); 4004 full, 4005 the tape has one.
// A failure after the disk space was reserved removes the files again and
// puts the tape back into Status 3. Notice 18.
TAVISK_EXPORT DWORD KavoCreateReserve(HWND Window, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End,
                                      DWORD TapeID, DWORD ReserveType, DWORD DayField, DWORD Channel,
                                      const char *Caption, DWORD AllowImminent);
// 4006, 4007; without Force 4032 while the tape is recorded. Notice 19.
TAVISK_EXPORT DWORD KavoDeleteReserve(HWND Window, DWORD ReserveID, DWORD Force);
// The lowest used ID, 0 when none; the date is not used.
TAVISK_EXPORT DWORD KavoFirstReserve(HWND Window, DWORD *ReserveID, KavoDateParts *Date);
// The next used ID after Current, 0 at the end; 4006 above 800, 4007 when
// Current is not a used ID.
TAVISK_EXPORT DWORD KavoNextReserve(HWND Window, DWORD *ReserveID, DWORD Current);
// A new ReserveInfo (free with KavoFreeReserve); 4007, 10001.
TAVISK_EXPORT DWORD KavoGetReserveInfo(HWND Window, DWORD ReserveID, ReserveInfo **Info);
TAVISK_EXPORT DWORD KavoFreeReserve(HWND Window, ReserveInfo *Info);
// Changes the times, type and days (AreaRequest 0), or only reserves the
// disk space of an unchanged reservation again (AreaRequest 1). 4019, 4022,
// 4024, 4025, 4026 besides the time checks. Notice 20.
TAVISK_EXPORT DWORD KavoSetReserveInfo(HWND Window, DWORD ReserveID, KavoDateParts Start, KavoDateParts End,
                                       DWORD ReserveType, DWORD DayField, DWORD Quality, DWORD AreaRequest);
// 0 or 1 (4017); notice 20.
TAVISK_EXPORT DWORD KavoSetReserveIsAvailable(HWND Window, DWORD ReserveID, DWORD Value);
// Each below 1000 (4027; the low 16 bits count); notice 20.
TAVISK_EXPORT DWORD KavoSetReserveMargin(HWND Window, DWORD ReserveID, DWORD StartMargin, DWORD EndMargin);
// 0, 1 or 9 (4018); no notice.
TAVISK_EXPORT DWORD KavoSetReserveStatus(HWND Window, DWORD ReserveID, DWORD Status);
// Notice 20.
TAVISK_EXPORT DWORD KavoSetReserveChannelID(HWND Window, DWORD ReserveID, GUID ChannelID);
// 4033 when none is set; 65535 for a server's reservation.
TAVISK_EXPORT DWORD KavoGetReserveChannelID(HWND Window, DWORD ReserveID, GUID *ChannelID);
// Brings every folder's reservation file to the current version; always 0.
TAVISK_EXPORT DWORD KavoDumpReserveDB(HWND Window);

// ---------------------------------------------------------------------------
// Removable-media libraries. A drive is a text whose first character is its
// letter (either case). Every export here except the two network player ones
// holds "Global\VAULTDBExtMedia" for its whole run (9001 time-out, 9002
// failed release). Records handed out are freed with KavoFreeExtMediaTableInfo.
// ---------------------------------------------------------------------------

// Makes the medium in Drive a library named Name (cabinet name rules: 11001
// empty, 3005 longer than 256 bytes, 11003). 13009 re-read failed; 13008 an
// older library without Force; 13007 a newer library; 13010 the library file
// cannot be written; 13011, 13012 the tape directory; 13027, 13028 copying
// the two companion files (when they are set up at all).
TAVISK_EXPORT DWORD KavoInitializeExtMedia(HWND Window, const char *Drive, const char *Name, DWORD Force);
// Reads the drive afresh without changing the shared table; *Info (may be
// null) is a new record or null. 10020 no such drive, 10021 unsupported
// type, 13003 no library, 13004 damaged library file, 13005 no tape folder.
TAVISK_EXPORT DWORD KavoCheckExtMedia(HWND Window, const char *Drive, ExtMediaTableInfo **Info, DWORD ReadLibrary);
// Mounts the library; notice 36. 13013 already mounted; 13014 / 13015
// mounted, but of an older / newer version; the codes of KavoCheckExtMedia.
TAVISK_EXPORT DWORD KavoMountExtMedia(HWND Window, const char *Drive, ExtMediaTableInfo **Info);
// Unmounts it; notice 37. 13016 when it was not mounted.
TAVISK_EXPORT DWORD KavoUmountExtMedia(HWND Window, const char *Drive);
// Re-reads one drive, or every letter, into the shared table; a mounted
// library found replaced by another medium is unmounted (notice 37).
TAVISK_EXPORT DWORD KavoRehashExtMediaTable(HWND Window, const char *Drive, DWORD Unused, ExtMediaTableInfo **Info);
TAVISK_EXPORT DWORD KavoRehashAllExtMediaTable(HWND Window);
// A copy of the drive's entry with IsMountable brought up to date.
TAVISK_EXPORT DWORD KavoGetExtMediaTableInfo(HWND Window, const char *Drive, ExtMediaTableInfo **Info);
// Size and free space of the medium (fixed and network disks keep 100 MiB
// back); free with KavoFreeMediaInfo. 13016 with a record when the drive is
// not mounted; 5002 or 10021 without one.
TAVISK_EXPORT DWORD KavoGetExtMediaInfo(HWND Window, const char *Drive, MediaInfo **Info);
// Compares or copies the network player files listed under the suite's
// "NimbelPlayerPath" onto the medium whose root is DriveRoot. 11009 list
// unreadable; 13027 an installed file missing; 10019 a copy failed.
TAVISK_EXPORT DWORD KavoGetExtToolInfo(HWND Window, const char *DriveRoot, ExtToolInfo *Info);
TAVISK_EXPORT DWORD KavoCopyExtTool(HWND Window, const char *DriveRoot);
TAVISK_EXPORT DWORD KavoFreeExtMediaTableInfo(HWND Window, void *Record);

// ---------------------------------------------------------------------------
// Tapes: information records, creation and deletion, opening and closing,
// capsule data, disk space. 64-bit counts and offsets passed by value cross
// as two 32-bit halves, low half first; 64-bit outputs are ULONGLONG.
// ---------------------------------------------------------------------------

// A new TapeInfo of the tape (free with KavoFreeTape): full (memo and
// reference lists) or light. PlayCounter counts the current players. 1008
// bad ID, 1009 free slot, 9003 tape lock time-out, 10001, 7001, 7009, 7014.
TAVISK_EXPORT DWORD KavoGetTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Info);
TAVISK_EXPORT DWORD KavoGetTapeInfoLight(HWND Window, DWORD TapeID, TapeInfo **Info);
// Releases a record and all it owns; null is accepted. Closes no tape.
TAVISK_EXPORT DWORD KavoFreeTape(HWND Window, TapeInfo *Info);
// The database's machine-wide write stamp: how many table writes began and
// how many ended, in every process. Reads taken while a stamp stays the same
// and its two counts are equal saw no write. FALSE when the count cannot be
// had.
TAVISK_EXPORT BOOL _KavoGetWriteStamp(ULONGLONG *Begun, ULONGLONG *Ended);
// The ID of the tape named Name (byte for byte) in the cabinet, 0 when none.
// Cabinet 1 is the default cabinet; when the default folder's directory is
// gone, cabinet 2 becomes the default (15001 when it cannot). 9001.
TAVISK_EXPORT DWORD KavoQueryTapeName(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID);
// Total and free bytes of the default folder's drive, and the recordable
// milliseconds at qualities 0, 1 and 2 (each output may be null).
TAVISK_EXPORT DWORD KavoGetTotalMediaInfo(HWND Window, MediaInfo *Info, DWORD *Time0, DWORD *Time1, DWORD *Time2);
// The same at one quality (1003 when it has no bit rate).
TAVISK_EXPORT DWORD KavoGetTotalMediaInfo2(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time);
// The drive of a cabinet's folder; an unknown cabinet gives 0 and time 0;
// an unusable folder counts 0 bytes.
TAVISK_EXPORT DWORD KavoGetTotalMediaInfo3(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time,
                                           DWORD CabinetID);
// Sums over the drives of every usable folder, each drive once.
TAVISK_EXPORT DWORD KavoGetTotalMediaInfo4(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time);
// Kept for older callers: they do nothing and return 0.
TAVISK_EXPORT DWORD KavoCleanUpTape(HWND Window, ...);
TAVISK_EXPORT DWORD KavoGetTapeArea(HWND Window, ...);
TAVISK_EXPORT DWORD KavoGetTapeArea2(HWND Window, ...);
TAVISK_EXPORT DWORD KavoSetTapeDeleteAfterPlayed(HWND Window, ...);

// Creates a tape (Type 0 movie, 1 list) of Quality in the cabinet (1: the
// default cabinet) and posts notice 1. 11001, 11002, 11003 name; 1001
// creator over 64 bytes; 1002 type; 1003 quality without bit rate; 1005
// table full; 14012 read-only folder; 9003, 9004.
TAVISK_EXPORT DWORD KavoCreateTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID,
                                   const char *Creator, DWORD Type, DWORD Quality);
// The same, retrying with "name-0001" and on while a name is taken (1004);
// a local cabinet's name may have at most 251 bytes (11002).
TAVISK_EXPORT DWORD KavoCreateTapeWithSuffix(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID,
                                             const char *Creator, DWORD Type, DWORD Quality);
// Deletes the tape, its capsule-list entry and its files; notice 2. Without
// Force: 1010 write-protected tape or folder, 1032 open for reading, 1028
// being recorded, 1029 a timer recording of it starts within 180 s, 1033;
// 1027 (always) a list tape refers to it; 1009 free slot; 9003, 9004.
TAVISK_EXPORT DWORD KavoDeleteTape(HWND Window, DWORD TapeID, DWORD Force);

// Opens a tape for reading (Mode 0) or writing (Mode 1); the TapeInfo is the
// handle, closed (and freed) by KavoCloseTape or KavoCloseTapeWithNotice.
// 1008, 1009 being moved, 1011 mode, 1010 write-protected, 1012 nothing to
// read, 1013 status, 1023 recorded before, 1030 damaged, 1038 password,
// 1052, 1053, 1060 too many open readers, 9003, 10002, 10025. With notice:
// 21-24, and a posting failure is returned with the handle handed out.
TAVISK_EXPORT DWORD KavoOpenTape(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode);
TAVISK_EXPORT DWORD KavoOpenTapeWithNotice(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode);
// For a password-protected tape: reading needs its password (1038);
// writing a movie tape this way is refused (1042).
TAVISK_EXPORT DWORD KavoOpenAccessRestrictedTape(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode,
                                                 const char *Password);
TAVISK_EXPORT DWORD KavoOpenAccessRestrictedTapeWithNotice(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode,
                                                           const char *Password);
// Closes and frees the handle; a write close cuts pre-allocated files back
// to the data, stamps sizes, length and status and writes the UID into the
// index header. With notice: 25-28. A null handle gives 0.
TAVISK_EXPORT DWORD KavoCloseTape(HWND Window, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoCloseTapeWithNotice(HWND Window, TapeInfo *Tape);

// Capsule data of an open tape. Reads stop at the readable size (2005 at the
// end, also with a partial count); a reader of a tape being written follows
// its growth. Writes report the true count written: 10005 (movie), 2003
// (index), 2004 (list) when the disk refuses more; 2012 when the measured
// free space ran out (everything was written). 65535 for the wrong kind of
// tape.
TAVISK_EXPORT DWORD KavoReadMovieData(HWND Window, BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                      ULONGLONG *Read, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoReadIndexInfoData(HWND Window, BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                          ULONGLONG *Read, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoReadListData(HWND Window, BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                     ULONGLONG *Read, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoWriteMovieData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                       ULONGLONG *Written, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoWriteIndexInfoData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                           ULONGLONG *Written, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoWriteListData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                                      ULONGLONG *Written, TapeInfo *Tape);
// Origin 0 start, 1 current position, 2 end; the offset is signed. 2008 /
// 2011 out of range, 2009 origin, 2010 negative target.
TAVISK_EXPORT DWORD KavoSeekTapeMovieData(HWND Window, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin,
                                          TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoSeekTapeIndexInfo(HWND Window, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin,
                                          TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoSeekTapeListData(HWND Window, DWORD OffsetLow, DWORD OffsetHigh, DWORD Origin,
                                         TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoTellTapeMovieData(HWND Window, ULONGLONG *Position, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoTellTapeIndexInfo(HWND Window, ULONGLONG *Position, TapeInfo *Tape);
TAVISK_EXPORT DWORD KavoTellTapeListData(HWND Window, ULONGLONG *Position, TapeInfo *Tape);
// A reader's readable sizes and data files, afresh from the tape record.
TAVISK_EXPORT DWORD KavoReloadFileList(HWND Window, TapeInfo *Tape);

// Bytes a recording of LengthMs needs at Quality; 1003 without bit rate.
TAVISK_EXPORT DWORD KavoCalcDiskSpaceFromTime(HWND Window, DWORD LengthMs, DWORD Quality, ULONGLONG *MovieBytes,
                                              ULONGLONG *IndexBytes);
// Milliseconds that Bytes hold at Quality; 1003 without bit rate.
TAVISK_EXPORT DWORD KavoCalcTimeFromDiskSpace(HWND Window, DWORD BytesLow, DWORD BytesHigh, DWORD Quality,
                                              DWORD *Milliseconds);
// Creates a data file on the first listed medium with at least MinSize free
// bytes (Format: "%c%s..." with the drive letter and the database root
// without its drive), sized Wanted or all the free bytes; pre-allocated when
// asked. 10007 no medium, 7003 path too long, 10019.
TAVISK_EXPORT DWORD _KavoGetDiskSpace(HWND Window, const char *Format, char *Path, DWORD WantedLow,
                                      DWORD WantedHigh, DWORD MinLow, DWORD MinHigh, ULONGLONG *Size,
                                      DWORD Preallocate);
// Deletes the movie file of a recorded movie tape and keeps its index data
// (Status 5). 1031 list tape; 1028 no movie data to delete; 1032, 1027,
// 1033, 1025; 9003.
TAVISK_EXPORT DWORD KavoDeleteMovieData(HWND Window, DWORD TapeID);

// ---------------------------------------------------------------------------
// Capsule files, record files and list references
// ---------------------------------------------------------------------------

// The path of a tape's movie data ("MPG", movie tape) or list data ("SPB",
// list tape) in its folder, as a heap text freed with KavoFreeMovieFilePath.
// 1009 unused ID, 9003, 1002 a type other than 0 or 1, 10001; the codes of
// the tape, folder, drive and capsule-list reads.
TAVISK_EXPORT DWORD KavoGetMovieFilePath(HWND Window, DWORD TapeID, char **Path);
TAVISK_EXPORT DWORD KavoFreeMovieFilePath(HWND Window, char *Path);

// Records that the list tape ListTapeID plays the movie tape MovieTapeID, on
// both sides. 1026 when it does already (0 for a client of type 2); 1038 the
// movie tape has a password; 1008 a side has 7998 references, or its
// reference text has no room left; 15008 the two tapes lie in different
// folders; 9001, 9003, 10001, 14001 and the read codes.
TAVISK_EXPORT DWORD KavoTapeAppendRefferenceInfo(HWND Window, DWORD ListTapeID, DWORD MovieTapeID);

// Writes Info as a stand-alone record file at Path, with Name as its name
// and the given 64-bit movie and index byte counts as its sizes (Info keeps
// these changes). 7021, 7022, 7023; 11002 for a name over 256 bytes.
TAVISK_EXPORT DWORD KavoSaveVTapeDBFile(HWND Window, const char *Name, DWORD MovieBytesLow, DWORD MovieBytesHigh,
                                        DWORD IndexBytesLow, DWORD IndexBytesHigh, TapeInfo *Info,
                                        const char *Path, DWORD Unused);
// The same for the tape TapeID, read with KavoGetTapeInfo first.
TAVISK_EXPORT DWORD KavoSaveTapeDBFile(HWND Window, const char *Name, DWORD MovieBytesLow, DWORD MovieBytesHigh,
                                       DWORD IndexBytesLow, DWORD IndexBytesHigh, DWORD TapeID, const char *Path,
                                       DWORD Unused);

// ---------------------------------------------------------------------------
// Tapes of removable-media libraries (IDs 33001 to 59000)
// ---------------------------------------------------------------------------

// Creates a pending tape on the mounted medium of Drive, named Name (11001,
// 11002, 11003), with the creator, type, best scene, date, length, source
// and memo of SourceTapeID (13021 when it cannot be read), of Quality, for
// the given movie and index sizes (low and high 32 bits; a movie of 4 GiB
// or more: 13024). 9001; 13009, 13016, 13017 version other than 2.0.0;
// 13018 not enough room; 1005 every number taken; 13020 no placeholder or
// pending record. Notice 1. Only this process can then open it for writing.
TAVISK_EXPORT DWORD KavoCreateExternalTape(HWND Window, DWORD *TapeID, const char *Name, const char *Drive,
                                           DWORD Quality, DWORD MovieSizeLow, DWORD MovieSizeHigh,
                                           DWORD IndexSizeLow, DWORD IndexSizeHigh, DWORD SourceTapeID);
// A new TapeInfo (cabinet 0) from a tape record file at Path; KavoFreeTape.
TAVISK_EXPORT DWORD KavoGetTapeInfoFromFile(HWND Window, const char *Path, TapeInfo **Info);
// Mounted libraries in letter order; 0 at the end.
TAVISK_EXPORT DWORD KavoFirstExtTapelib(HWND Window, DWORD *TapelibID);
TAVISK_EXPORT DWORD KavoNextExtTapelib(HWND Window, DWORD *TapelibID, DWORD CurrentID);
// Tapes of one mounted library (3006 not a library, 13016 not mounted), or
// of all of them for CabinetID 0; 0 at the end. KavoNextExtTape goes on into
// the following libraries unless OneLibrary; 1008 for a tape of no drive.
TAVISK_EXPORT DWORD KavoFirstExtTape(HWND Window, DWORD *TapeID, DWORD CabinetID);
TAVISK_EXPORT DWORD KavoNextExtTape(HWND Window, DWORD *TapeID, DWORD CurrentID, DWORD OneLibrary);

// ---------------------------------------------------------------------------
// Tape attributes. Each setter changes one attribute in the tape's record,
// writes the tape's record file again and posts its notice (tape ID as the
// value). Common codes: 1008 bad ID, 1009 free slot, 9003 tape lock
// time-out, 14018 a tape of the demo folder, 14012 of a read-only folder
// (setters with folder checks), 7001 table not writable, 7014 a value wider
// than its column (refused, nothing written), 7021 to 7024 the record file
// (the table keeps the new value), the notice's code. Tapes of a server:
// name, memo, source and record date are sent to the server, best index,
// bookmark and last played point and date kept in this machine's cache of
// it (the network client's codes; 0x20000919 a text holding a control
// character, nothing sent); the other setters refuse them with 1008.
// ---------------------------------------------------------------------------

// 11001 empty, 11002 over 256 bytes, 11003 blank or holding a control
// character; 1034 being recorded, 1035 being played, 1036 being read by a
// recording client. Notice 9; a removable medium's tape: its record file.
TAVISK_EXPORT DWORD KavoSetTapeName(HWND Window, DWORD TapeID, const char *Name);
// The memo lives only in the record file. 1014 over 4096 bytes, 11003 a
// control character other than CR, LF and TAB. Notice 8.
TAVISK_EXPORT DWORD KavoSetTapeMemo(HWND Window, DWORD TapeID, const char *Memo);
// Length in milliseconds; no stamp, no notice.
TAVISK_EXPORT DWORD KavoSetTapeLength(HWND Window, DWORD TapeID, DWORD Length);
// Value 0 or 1 (else 1021); 1020 for a tape with a delete date or of
// Status 3 or 4. Notice 14.
TAVISK_EXPORT DWORD KavoSetTapeWriteProtected(HWND Window, DWORD TapeID, DWORD Value);
// At most 16 bytes (11015), empty for none; only its digest is stored.
// 1002 a list tape, 1036 read by a recording client or played by a list
// tape. Notice 35.
TAVISK_EXPORT DWORD KavoSetTapePassword(HWND Window, DWORD TapeID, const char *Password);
// Notice 3.
TAVISK_EXPORT DWORD KavoSetTapeBestIndex(HWND Window, DWORD TapeID, DWORD Index);
// Notice 4.
TAVISK_EXPORT DWORD KavoSetTapeBookmark(HWND Window, DWORD TapeID, DWORD Bookmark);
// An all-zero date clears the field; any other must pass the date check
// (1016). 1018 a write-protected tape or a movie tape whose memo cannot be
// read, 1033 read by a recording client. Notice 6.
TAVISK_EXPORT DWORD KavoSetTapeDeleteDate(HWND Window, DWORD TapeID, KavoDateParts Date);
// As the delete date, without folder checks, stamp or notice.
TAVISK_EXPORT DWORD KavoSetTapeRecordDate(HWND Window, DWORD TapeID, KavoDateParts Date);
// Channel (its low 16 bits) and caption (4003 over 256 bytes). Notice 11.
TAVISK_EXPORT DWORD KavoSetTapeSource(HWND Window, DWORD TapeID, DWORD Channel, const char *Caption);
// The point and the last played date (now); no notice.
TAVISK_EXPORT DWORD KavoSetTapeLastPlayedPoint(HWND Window, DWORD TapeID, DWORD Point);
TAVISK_EXPORT DWORD KavoSetTapeLastPlayedDate(HWND Window, DWORD TapeID);
// -1 (none) to 99999999, else 1022. Notice 5.
TAVISK_EXPORT DWORD KavoSetTapeMarkvis(HWND Window, DWORD TapeID, int32_t Code);
// Notice 12, posted also when the table write fails.
TAVISK_EXPORT DWORD KavoSetTapeStatus(HWND Window, DWORD TapeID, DWORD Status);
// Codes 0 to 65536 or 99999 (none); 1048 genre, 1049 subgenre. Notice 3.
TAVISK_EXPORT DWORD KavoSetTapeGenreCode(HWND Window, DWORD TapeID, DWORD Genre, DWORD Subgenre);
// The tape's genre and subgenre codes (99999: none).
TAVISK_EXPORT DWORD KavoGetTapeGenreCode(HWND Window, DWORD TapeID, DWORD *Genre, DWORD *Subgenre);

// The tape quality new recordings take when a program asks for the
// standard. Setting it: 1003 for a quality without multiplex bit rate;
// notice 33 (value the quality) only when it changes.
TAVISK_EXPORT DWORD KavoSetTapeStandardInfo(HWND Window, DWORD Quality);
TAVISK_EXPORT DWORD KavoGetTapeStandardInfo(HWND Window, DWORD *Quality);

// The genre name file (registry value "QvxGCPath"). Names compare byte for
// byte; an unknown code gives an empty name and 0; a name not in the file
// gives 17001 (genre) or 17002 (subgenre) with the code output 99999.
// Names are freed with KavoFreeGenreString, pairs with KavoFreeGenreString2
// (null does nothing).
TAVISK_EXPORT DWORD KavoGenreCodeToString(HWND Window, DWORD Genre, char **Name);
TAVISK_EXPORT DWORD KavoFreeGenreString(HWND Window, char *Name);
TAVISK_EXPORT DWORD KavoGenreStringToCode(HWND Window, const char *Name, DWORD *Genre);
TAVISK_EXPORT DWORD KavoGenreCodeToString2(HWND Window, DWORD Genre, DWORD Subgenre, KavoGenreNamePair **Names);
TAVISK_EXPORT DWORD KavoFreeGenreString2(HWND Window, KavoGenreNamePair *Names);
TAVISK_EXPORT DWORD KavoGenreStringToCode2(HWND Window, const char *GenreName, const char *SubgenreName,
                                           DWORD *Genre, DWORD *Subgenre);
// Every genre code of the file (0 to 65535) in file order; 17003 when none.
TAVISK_EXPORT DWORD KavoGetTapeGenreCodeList(HWND Window, KavoGenreCodeList *List);

// The tape's UID. Setting it takes no lock (callers hold the tape lock);
// 1044 for a GUID without text form. Getting it: 1046 for a tape of a
// server; a tape whose record holds none takes the one of its index header,
// or a new one (kept in the record, and in the index header when the tape
// has one).
TAVISK_EXPORT DWORD KavoSetTapeUID(HWND Window, DWORD TapeID, GUID Uid);
TAVISK_EXPORT DWORD KavoGetTapeUID(HWND Window, DWORD TapeID, GUID *Uid);
// The UID in the index file header: 1047 when it holds none; 7016 when the
// index data is shorter than a header. Writing rewrites only the UID bytes
// (1034 while the tape is recorded).
TAVISK_EXPORT DWORD KavoGetTapeUIDFromSSX(HWND Window, DWORD TapeID, GUID *Uid);
TAVISK_EXPORT DWORD KavoSetTapeUIDToSSX(HWND Window, DWORD TapeID, GUID Uid);

// ---------------------------------------------------------------------------
// Network servers: discovery, the server table, registered servers and the
// catalogue of the connected servers (from their caches). Identifiers of a
// server's objects carry the server number (1 to 10) in their upper 16 bits.
// Besides the codes listed, the network client's own codes (0x1000xxxx
// warnings, 0x2000xxxx and 0x2001xxxx failures) pass through.
// ---------------------------------------------------------------------------

// The names of the servers that answered the discovery broadcast, owned by
// the library until the next browse. 0x2000090B when the network part of the
// database is not open.
TAVISK_EXPORT DWORD KavoBrowseServer(HWND Window, KavoServerNameList **List);

// Connects to Host (at most 32 characters) and returns its server number at
// once; the login and the cache build finish in the background (notices 45
// or 46). Only a key derived from Password is kept. 16001 when the host is
// in the table with another password; 16002 when ten servers are; 16032 when
// that number's caches are still being built.
TAVISK_EXPORT DWORD KavoConnectServer(HWND Window, uint16_t *ServerID, const char *Host, const char *Password);
// One server, or every server for 0: its entry goes and its caches are deleted.
TAVISK_EXPORT DWORD KavoDisconnectServer(HWND Window, DWORD ServerID);
// The servers of the table in slot order; 0 after the last.
TAVISK_EXPORT DWORD KavoFirstServer(HWND Window, uint16_t *ServerID);
TAVISK_EXPORT DWORD KavoNextServer(HWND Window, uint16_t *ServerID, uint16_t Previous);
// A copy of the server's entry (its Password field holds the server key);
// 16017 bad number, 16039 no such server, 16018 no memory.
TAVISK_EXPORT DWORD KavoGetServerInfo(HWND Window, DWORD ServerID, ServerInfo **Info);
TAVISK_EXPORT DWORD KavoFreeServer(HWND Window, ServerInfo *Info);
// The server number of an identifier (its upper 16 bits); always 0.
TAVISK_EXPORT DWORD KavoGetServerIDFromTapeID(HWND Window, uint16_t *ServerID, DWORD TapeID);
TAVISK_EXPORT DWORD KavoGetServerIDFromTapelibID(HWND Window, uint16_t *ServerID, DWORD TapelibID);
TAVISK_EXPORT DWORD KavoGetServerIDFromReserveID(HWND Window, uint16_t *ServerID, DWORD ReserveID);

// Stores Entry as the most recent registered server (at most 20). The host
// is stored in upper case and the password as its server key, in Entry too.
TAVISK_EXPORT DWORD KavoUpdateRegServer(HWND Window, RegServerInfo *Entry);
TAVISK_EXPORT DWORD KavoRemoveRegServer(HWND Window, const char *Host);
// The hosts in list order into a buffer of at least 33 bytes; empty at the end.
TAVISK_EXPORT DWORD KavoFirstRegServer(HWND Window, char *Host);
TAVISK_EXPORT DWORD KavoNextRegServer(HWND Window, char *Host, const char *Previous);
// A copy of the host's entry; 16008 when there is none.
TAVISK_EXPORT DWORD KavoGetRegServerInfo(HWND Window, const char *Host, RegServerInfo **Info);
TAVISK_EXPORT DWORD KavoFreeRegServer(HWND Window, RegServerInfo *Info);

// The tapes of the server caches: of one cabinet (or all: 0), of one server
// (or all: 0), whose kind bits share a bit with Mask (0: any). 0x20000914
// when the server numbers of the arguments disagree.
TAVISK_EXPORT DWORD KavoFirstNetworkTape(HWND Window, DWORD *TapeID, DWORD TapelibID, DWORD ServerID, DWORD Mask);
TAVISK_EXPORT DWORD KavoNextNetworkTape(HWND Window, DWORD *TapeID, DWORD Previous, DWORD TapelibID,
                                        DWORD ServerID, DWORD Mask);
TAVISK_EXPORT DWORD KavoFirstNetworkTapelib(HWND Window, DWORD *TapelibID, DWORD ServerID);
TAVISK_EXPORT DWORD KavoNextNetworkTapelib(HWND Window, DWORD *TapelibID, DWORD Previous, DWORD ServerID);
// The reservations in the order of their start, then server number, then
// place; the first one after After (null: all).
TAVISK_EXPORT DWORD KavoFirstNetworkReserve(HWND Window, DWORD *ReserveID, const KavoDateParts *After,
                                            DWORD ServerID);
TAVISK_EXPORT DWORD KavoNextNetworkReserve(HWND Window, DWORD *ReserveID, DWORD Previous, DWORD ServerID);
// Builds the caches of one server (or of every server: 0) again.
TAVISK_EXPORT DWORD KavoRefreshServer(HWND Window, DWORD ServerID);

// ---------------------------------------------------------------------------
// Folder refresh
// ---------------------------------------------------------------------------
// Brings the tables in line with the files of one recording folder (or of
// every folder: 0): the folder's cabinets are mirrored into the central
// table, record files copied into the folder become tapes, changed ones
// update their tape, and tapes whose capsule is gone leave the tape table
// with their timer recordings. Nothing is removed on a lock time-out, a
// read error or a folder directory that cannot be reached. 14010 for an ID
// above 8, 14017 for an unused slot, the folder table's header codes, the
// codes of a failing first-cabinet lookup and of a failing tape walk.
// Notice 49 (the argument) at the end; its posting result is the result.
TAVISK_EXPORT DWORD KavoRefreshFolder(HWND Window, DWORD FolderID);

// ---------------------------------------------------------------------------
// Capsule copy and move. A copy or move registers a new tape in the target
// cabinet, brings the capsule's files there (renamed on the same drive,
// copied otherwise), carries its attributes over and, for a move, deletes
// the old tape; a list tape travels with the tapes it plays. The new tape
// IDs reach the clients through the notices 1 and 2. A callback returning 1
// cancels: what the cancelled capsule had made is removed, and the export
// returns 0. Capsules of a selection done before a failure or a cancel stay.
// Codes: 1034 being recorded, 1035 being played, 1038 password, 1050 timer
// recording pending, 1056 movie data deleted, 1057 damaged, 1059 demo tape
// (move), 1027 a list that does not travel plays the tape (move), 1008 a
// tape of no local folder, 1005 target capsule list full, 1015 unknown
// target cabinet, 3011 target in the demo folder or a read-only folder,
// 4004 target folder's reservations full, 10007 not enough room on the
// target drive, 65535 and the codes of the steps.
// ---------------------------------------------------------------------------

TAVISK_EXPORT DWORD KavoCopyVideoCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgressCallback Progress);
TAVISK_EXPORT DWORD KavoSetTapeTapelibEx(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgressCallback Progress);
// A selection with the tapes its list tapes refer to (each copied once).
// An empty selection: copying gives 0, moving 1008.
TAVISK_EXPORT DWORD KavoCopyVideoCapsuleMulti(HWND Window, KavoTapeIDList *Tapes, DWORD CabinetID,
                                              KavoProgressBlockCallback Progress);
TAVISK_EXPORT DWORD KavoMoveVideoCapsuleMulti(HWND Window, KavoTapeIDList *Tapes, DWORD CabinetID,
                                              KavoProgressBlockCallback Progress);
// Moves one movie tape (and the first list tape playing it) into another
// cabinet, keeping its UID, password and write protection; notice 13 with
// the old ID. 1009 no such tape or another caller moves it, 1015 unknown
// cabinet, 1039 a list tape, 3010, 3011, 9003, 9004, 13001.
TAVISK_EXPORT DWORD KavoSetTapeTapelib(HWND Window, DWORD TapeID, DWORD CabinetID);
// The first list tape playing the movie tape whose list data is not of
// kind 2 (0 when none). 1002 for a list tape, 1008, 1009.
TAVISK_EXPORT DWORD KavoGetListTapeID(HWND Window, DWORD TapeID, DWORD *ListTapeID);
// Puts a new UID into a 328-byte index file header; 11014.
TAVISK_EXPORT DWORD KavoSetUUIDToSSXFileHeader(HWND Window, BYTE *Header);
