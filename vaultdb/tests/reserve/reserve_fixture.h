// A database made by KavoDBInitialize in an in-memory store, with the clock
// at 2003-08-04 09:05:07 (UTC) and a fake tape side: tapes 5 to 8 are new,
// empty movie tapes of folder 1 with capsules 1 to 4.
#pragma once

#include "fake_tape_side.h"
#include "support/table_fixture.h"

#include "vaultdb/reserve/reserve_file.h"

#include <string>
#include <vector>

namespace vaultdb::test {

inline constexpr const char *Folder1ReservePath = "C:\\DB\\VAULTDB\\VAULTDBReserve.SVD";

class ReserveTest : public TableTest {
protected:
  void SetUp() override;
  void TearDown() override;

  static KavoDateParts date(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) {
    return {uint16_t(Y), uint8_t(Mo), uint8_t(D), uint8_t(H), uint8_t(Mi), uint8_t(S), 0};
  }
  // The fixture's clock moved by Seconds, as a date.
  static KavoDateParts fromNow(int64_t Seconds);
  // Creates a reservation of Tape from Start to End; its ID, or the failure
  // code plus 100000 (reservation IDs stay below 801).
  DWORD create(DWORD Tape, KavoDateParts Start, KavoDateParts End, DWORD Type = 0, DWORD Days = 0,
               DWORD AllowImminent = 0);
  std::string &file(const char *Path) { return Store.Files[Path]; }
  // Record Number of a reservation file, and its header's index.
  std::string record(const char *Path, uint32_t Number);
  std::string index(const char *Path);
  // The codes of the wide notices window 10 received, in order.
  std::vector<uint32_t> notices();
  ReserveInfo info(DWORD ID);
  // The used IDs, walked with KavoFirstReserve and KavoNextReserve.
  std::vector<DWORD> usedIDs();

  HWND Me = windowFromId(10);
  FakeTapeSide Tapes;
  ReserveTapeSide *Previous = nullptr;
};

} // namespace vaultdb::test
