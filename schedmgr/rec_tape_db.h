// The database calls a recording start makes, behind one small interface so
// a test can make a chosen call answer a chosen code (a busy table, a full
// disk) that a real database only gives under load. The default forwards
// every call to vaultdb unchanged.
#pragma once

#include "vaultdb/vaultdb.h"

namespace schedmgr {

class IRecTapeDatabase {
public:
  virtual ~IRecTapeDatabase() = default;
  virtual DWORD QueryTapeName(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID) = 0;
  virtual DWORD GetTapeStandardInfo(HWND Window, DWORD *Quality) = 0;
  virtual DWORD CreateTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator,
                           DWORD Type, DWORD Quality) = 0;
  virtual DWORD SetTapeSource(HWND Window, DWORD TapeID, DWORD Channel, const char *Caption) = 0;
  virtual DWORD GetTapeInfoLight(HWND Window, DWORD TapeID, TapeInfo **Info) = 0;
};

// The real database; one shared instance, since it keeps no state.
IRecTapeDatabase &vaultRecTapeDatabase();

} // namespace schedmgr
