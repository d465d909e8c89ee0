/*
 * Maps tape and cabinet IDs to drive letters and back by arithmetic alone, without reading a
 * table. Low IDs are local and give letter 0; from 33000 up, each drive letter owns a block of
 * 1000. The two underscore functions check the range and report bad IDs, and the exported
 * functions build on them, turning their 0 into an error code.
 */
#include "vaultdb/core/kavo_ids.h"

#include "vaultdb/core/kavo_report.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>

static constexpr DWORD LastExtTapeID =
    KAVO_EXT_TAPELIB_BASE + ('Z' - 'A') * KAVO_EXT_TAPELIB_STEP + KAVO_EXT_TAPES_PER_DRIVE; // 59000

int _KavoTapeIDToDrive(DWORD TapeID, char *Letter) {
  char Result = 0;
  int Valid = 1;
  if (TapeID >= 1 && TapeID <= KAVO_LOCAL_TAPE_ID_MAX) {
    Result = 0;
  } else if (TapeID >= KAVO_EXT_TAPELIB_BASE && TapeID <= LastExtTapeID) {
    // A drive's tapes follow its cabinet ID, so the block of drive k runs
    // from its cabinet ID + 1 to the next drive's cabinet ID inclusive; the
    // very first cabinet ID, 33000, also counts as drive A.
    if (TapeID <= KAVO_EXT_TAPELIB_BASE + KAVO_EXT_TAPES_PER_DRIVE)
      Result = 'A';
    else
      Result = char('A' + (TapeID - 1 - KAVO_EXT_TAPELIB_BASE) / KAVO_EXT_TAPELIB_STEP);
  } else {
    vaultdb::reportError("不正なTapeIDが指定されました。(%d)\n", int(TapeID));
    Valid = 0;
  }
  // Written even for a bad ID, as 0, so the return value alone tells a local tape from an invalid
  // one.
  if (Letter)
    *Letter = Result;
  return Valid;
}

int _KavoTapelibIDToDrive(DWORD TapelibID, char *Letter) {
  char Result = 0;
  int Valid = 1;
  // Wraps around for IDs below the base, so the range test must precede its use. 35000 gives 2000,
  // drive C; 35001 is no cabinet.
  DWORD Offset = TapelibID - KAVO_EXT_TAPELIB_BASE;
  if (TapelibID >= 1 && TapelibID <= KAVO_LOCAL_TAPELIB_ID_MAX) {
    Result = 0;
  } else if (TapelibID >= KAVO_EXT_TAPELIB_BASE && Offset % KAVO_EXT_TAPELIB_STEP == 0 &&
             Offset / KAVO_EXT_TAPELIB_STEP <= 'Z' - 'A') {
    Result = char('A' + Offset / KAVO_EXT_TAPELIB_STEP);
  } else {
    vaultdb::reportError("不正なTapelibIDが指定されました。(%d)\n", int(TapelibID));
    Valid = 0;
  }
  if (Letter)
    *Letter = Result;
  return Valid;
}

DWORD KavoTapeIDToDriveName(DWORD TapeID, char *DriveLetter) {
  char Letter;
  if (!_KavoTapeIDToDrive(TapeID, &Letter))
    return KAVO_E_BAD_TAPE_ID;
  if (DriveLetter)
    *DriveLetter = Letter;
  return KAVO_OK;
}

DWORD KavoTapelibIDToDriveName(DWORD TapelibID, char *DriveLetter) {
  char Letter;
  if (!_KavoTapelibIDToDrive(TapelibID, &Letter))
    return KAVO_E_BAD_TAPELIB_ID;
  if (DriveLetter)
    *DriveLetter = Letter;
  return KAVO_OK;
}

DWORD KavoTapeIDToSDBPath(DWORD TapeID, char *Path) {
  char Letter;
  // Only a removable drive's tape has an external tape file; a local tape
  // (letter 0) has no drive to name.
  if (!Path || !_KavoTapeIDToDrive(TapeID, &Letter) || Letter == 0)
    return KAVO_E_BAD_TAPE_ID;
  // Tape 34001 is drive B, number 1, giving B:\QvxExt\0001.SVD; 34000 is still drive A, number
  // 1000.
  DWORD Number = TapeID - (KAVO_EXT_TAPELIB_BASE + DWORD(Letter - 'A') * KAVO_EXT_TAPELIB_STEP);
  std::snprintf(Path, MAX_PATH, "%c:\\%s\\%04u.%s", Letter, "QvxExt", unsigned(Number), "SVD");
  return KAVO_OK;
}

DWORD KavoDriveNameToTapelibID(const char *DriveName, DWORD *TapelibID) {
  if (!DriveName || !TapelibID)
    return KAVO_E_MISSING;
  // Only the first character counts, in either case: "d:" gives 36000.
  char Letter = DriveName[0];
  if (Letter >= 'a' && Letter <= 'z')
    Letter = char(Letter - 'a' + 'A');
  if (Letter < 'A' || Letter > 'Z') {
    vaultdb::reportError("不正なドライブ名が指定されました。(%c)\n", DriveName[0]);
    return KAVO_E_BAD_DRIVE_LETTER;
  }
  *TapelibID = KAVO_EXT_TAPELIB_BASE + DWORD(Letter - 'A') * KAVO_EXT_TAPELIB_STEP;
  return KAVO_OK;
}

DWORD KavoGenerateExtTapeID(DWORD TapelibID, DWORD Number, DWORD *TapeID) {
  if (!TapeID)
    return KAVO_E_MISSING;
  char Letter;
  if (!_KavoTapelibIDToDrive(TapelibID, &Letter))
    return KAVO_E_BAD_TAPELIB_ID;
  // Letter 0 means a local cabinet, whose tapes are numbered across all local cabinets, so Number
  // is already the tape ID.
  if (Letter == 0) {
    if (Number < 1 || Number > KAVO_LOCAL_TAPE_ID_MAX)
      return KAVO_E_BAD_TAPE_ID;
    *TapeID = Number;
    return KAVO_OK;
  }
  // Zero is refused because it would yield the cabinet's own number.
  if (Number < 1 || Number > KAVO_EXT_TAPES_PER_DRIVE)
    return KAVO_E_BAD_TAPE_ID;
  *TapeID = TapelibID + Number;
  return KAVO_OK;
}
