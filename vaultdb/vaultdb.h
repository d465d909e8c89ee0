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
// Developer reports: formatted into a buffer of their own and discarded;
// nothing is shown, logged or stored. Each returns the report's length.
// ---------------------------------------------------------------------------

TAVISK_EXPORT int _KavoMessage(const char *Text);
TAVISK_EXPORT int _KavoWarning(const char *Text);
TAVISK_EXPORT int _KavoError(const char *Text);
