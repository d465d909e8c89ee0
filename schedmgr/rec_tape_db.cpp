/*
 * Passes the recording start's database calls straight to vaultdb and hands back its codes
 * unchanged, so a lock time-out (9003) reaches the caller, who must do the repeating.
 */
#include "schedmgr/rec_tape_db.h"

namespace schedmgr {

namespace {

class VaultRecTapeDatabase final : public IRecTapeDatabase {
public:
  DWORD QueryTapeName(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID) override {
    return KavoQueryTapeName(Window, TapeID, Name, CabinetID);
  }
  DWORD GetTapeStandardInfo(HWND Window, DWORD *Quality) override { return KavoGetTapeStandardInfo(Window, Quality); }
  DWORD CreateTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator, DWORD Type,
                   DWORD Quality) override {
    return KavoCreateTape(Window, TapeID, Name, CabinetID, Creator, Type, Quality);
  }
  DWORD SetTapeSource(HWND Window, DWORD TapeID, DWORD Channel, const char *Caption) override {
    return KavoSetTapeSource(Window, TapeID, Channel, Caption);
  }
  DWORD GetTapeInfoLight(HWND Window, DWORD TapeID, TapeInfo **Info) override {
    return KavoGetTapeInfoLight(Window, TapeID, Info);
  }
};

} // namespace

IRecTapeDatabase &vaultRecTapeDatabase() {
  // Built on the first call and kept until the program ends, so the pointer each CRecTape takes by
  // default stays valid.
  static VaultRecTapeDatabase Real;
  return Real;
}

} // namespace schedmgr
