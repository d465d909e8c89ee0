// Walking the mounted libraries and their tapes. The libraries are walked
// under the external-media lock, one step at a time; the tapes of a library
// are the record files its "QvxExt" directory lists, in the directory's order.
#include "vaultdb/extmedia/ext_drive.h"
#include "vaultdb/extmedia/ext_media_lock.h"
#include "vaultdb/extmedia/ext_tape_files.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <vector>

using namespace vaultdb;

namespace {

// Turns a cabinet ID back into its drive letter, or 0 when it is no cabinet ID: 35000 gives offset
// 2000 and so 'C', while 35012 leaves a remainder and gives 0. IDs below the base are refused
// first because the unsigned subtraction would wrap.
char libraryLetter(DWORD TapelibID) {
  if (TapelibID < KAVO_EXT_TAPELIB_BASE)
    return 0;
  DWORD Offset = TapelibID - KAVO_EXT_TAPELIB_BASE;
  if (Offset % KAVO_EXT_TAPELIB_STEP != 0 || Offset / KAVO_EXT_TAPELIB_STEP >= DWORD(ExtMediaLetters))
    return 0;
  return char('A' + Offset / KAVO_EXT_TAPELIB_STEP);
}

// The cabinet ID of the first mounted letter from From on; 0 when none.
DWORD firstMountedFrom(ExtMediaTableInfo *Table, char From) {
  // From may be one past 'Z', when the walk stood on the last letter; the loop then does not run
  // and the result is 0.
  for (char Letter = From; Letter <= 'Z'; ++Letter)
    if (extEntry(Table, Letter).IsMounted)
      return extTapelibID(Letter);
  return 0;
}

// The first tape is the first one listed, not the lowest number. Number 12 on drive C gives 35012;
// 0 means the library has no tapes.
DWORD firstTapeOf(char Letter) {
  std::vector<DWORD> Numbers = listExtTapeNumbers(Letter);
  return Numbers.empty() ? 0 : extTapelibID(Letter) + Numbers.front();
}

// The result of the locked call is dropped, so if the lambda does not run the library counts as
// not mounted.
bool isMounted(HWND Window, char Letter) {
  bool Mounted = false;
  withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    Mounted = extEntry(Table, Letter).IsMounted != 0;
    return KAVO_OK;
  });
  return Mounted;
}

} // namespace

DWORD KavoFirstExtTapelib(HWND Window, DWORD *TapelibID) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    if (DWORD Result = rehashAllExtDrives(Window, Table, true))
      return Result;
    *TapelibID = firstMountedFrom(Table, 'B');
    return KAVO_OK;
  });
}

// CurrentID is passed by value, so a caller may give the same variable as input and output, as the
// tape walks below do. An ID that names no library starts the search at 'A'.
DWORD KavoNextExtTapelib(HWND Window, DWORD *TapelibID, DWORD CurrentID) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  char Current = libraryLetter(CurrentID);
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    *TapelibID = firstMountedFrom(Table, Current ? char(Current + 1) : 'A');
    return KAVO_OK;
  });
}

DWORD KavoFirstExtTape(HWND Window, DWORD *TapeID, DWORD CabinetID) {
  if (!TapeID)
    return KAVO_E_MISSING;
  *TapeID = 0;
  // With a cabinet given, only that library is looked at; if it has no tapes, the call succeeds
  // with tape ID 0.
  if (CabinetID != 0) {
    char Letter = libraryLetter(CabinetID);
    if (!Letter)
      return KAVO_E_BAD_TAPELIB_ID;
    if (!isMounted(Window, Letter))
      return KAVO_E_EXT_NOT_MOUNTED;
    *TapeID = firstTapeOf(Letter);
    return KAVO_OK;
  }
  DWORD Library = 0;
  if (DWORD Result = KavoFirstExtTapelib(Window, &Library))
    return Result;
  // Libraries without tapes are skipped. The letter rises with each step, so the loop ends.
  while (Library) {
    if ((*TapeID = firstTapeOf(libraryLetter(Library))))
      return KAVO_OK;
    if (DWORD Result = KavoNextExtTapelib(Window, &Library, Library))
      return Result;
  }
  return KAVO_OK;
}

DWORD KavoNextExtTape(HWND Window, DWORD *TapeID, DWORD CurrentID, DWORD OneLibrary) {
  if (!TapeID)
    return KAVO_E_MISSING;
  *TapeID = 0;
  char Letter = 0;
  DWORD Number = 0;
  if (!splitExtTapeID(CurrentID, Letter, Number))
    return KAVO_E_BAD_TAPE_ID;
  std::vector<DWORD> Numbers = listExtTapeNumbers(Letter);
  auto Found = std::find(Numbers.begin(), Numbers.end(), Number);
  // A current tape that is no longer listed is treated like the last one: the rest of its library
  // is passed over. A caller that deletes while walking must fetch the next ID first.
  if (Found != Numbers.end() && Found + 1 != Numbers.end()) {
    *TapeID = extTapelibID(Letter) + *(Found + 1);
    return KAVO_OK;
  }
  if (OneLibrary)
    return KAVO_OK;
  DWORD Library = extTapelibID(Letter);
  for (;;) {
    if (DWORD Result = KavoNextExtTapelib(Window, &Library, Library))
      return Result;
    if (!Library)
      return KAVO_OK;
    if ((*TapeID = firstTapeOf(libraryLetter(Library))))
      return KAVO_OK;
  }
}
