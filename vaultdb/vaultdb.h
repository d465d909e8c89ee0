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
