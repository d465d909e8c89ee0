// A tape side for the reservation tests: tapes are plain records in a map,
// every call is logged, and each call can be made to fail.
#pragma once

#include "vaultdb/reserve/reserve_tape_side.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vaultdb::test {

class FakeTapeSide : public ReserveTapeSide {
public:
  std::map<uint32_t, ReserveTapeFacts> Tapes;
  std::vector<std::string> Calls;
  DWORD ReserveResult = 0;
  DWORD SaveResult = 0;
  DWORD FindFailure = 0; // what the look-up of a folder's tapes gives, when set
  uint64_t FreeBytes = uint64_t(1) << 40;
  // Runs inside reserveSpace after it succeeded (to make a later step fail).
  std::function<void()> AfterReserve;

  // A new empty movie tape in folder Folder with capsule Capsule.
  ReserveTapeFacts &addTape(uint32_t TapeID, uint32_t Folder, uint32_t Capsule);
  bool called(const std::string &Prefix) const;

  DWORD readTape(HWND, uint32_t TapeID, ReserveTapeFacts &Facts) override;
  DWORD reserveSpace(HWND, uint32_t TapeID, uint32_t LengthMs) override;
  DWORD releaseSpace(HWND, uint32_t TapeID, uint32_t RestoreStatus) override;
  DWORD releaseUnusedSpace(HWND, uint32_t TapeID) override;
  DWORD tapesOfFolder(HWND, uint32_t FolderID, std::map<uint32_t, uint32_t> &TapeOfCapsule) override;
  DWORD setSource(HWND, uint32_t TapeID, uint32_t Channel, const char *Caption) override;
  DWORD setRecordDate(HWND, uint32_t TapeID, const KavoDateParts &Date) override;
  DWORD setQuality(HWND, uint32_t TapeID, uint32_t Quality) override;
  DWORD saveRecordFile(HWND, uint32_t TapeID) override;
  DWORD bytesForLength(uint32_t LengthMs, uint32_t Quality, uint64_t &Bytes) override;
  DWORD freeBytesForTape(HWND, uint32_t TapeID, uint64_t &Bytes) override;
};

} // namespace vaultdb::test
