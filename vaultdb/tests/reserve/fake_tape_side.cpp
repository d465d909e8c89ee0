/*
 * Answers the reservation code's tape calls from the Tapes map, with no disk behind it. Calls that
 * would change a tape first append a text line to Calls, which tests search through called();
 * plain look-ups leave no line. Reserving moves a tape to status 4, and the two release calls move
 * it back.
 */
#include "fake_tape_side.h"

#include "vaultdb/kavo_codes.h"

namespace vaultdb::test {

ReserveTapeFacts &FakeTapeSide::addTape(uint32_t TapeID, uint32_t Folder, uint32_t Capsule) {
  ReserveTapeFacts &Tape = Tapes[TapeID];
  Tape = ReserveTapeFacts{};
  Tape.TapeID = TapeID;
  Tape.Status = 3;
  Tape.Quality = 1;
  Tape.FolderID = Folder;
  Tape.VideoCapsuleID = Capsule;
  return Tape;
}

// Matches only at the start of a line, so "release 5" also finds "release 50 3".
bool FakeTapeSide::called(const std::string &Prefix) const {
  for (const std::string &Call : Calls)
    if (Call.rfind(Prefix, 0) == 0)
      return true;
  return false;
}

DWORD FakeTapeSide::readTape(HWND, uint32_t TapeID, ReserveTapeFacts &Facts) {
  auto It = Tapes.find(TapeID);
  if (It == Tapes.end())
    return KAVO_E_TAPE_UNUSED;
  Facts = It->second;
  return 0;
}

DWORD FakeTapeSide::reserveSpace(HWND, uint32_t TapeID, uint32_t LengthMs) {
  // Logged before the result is chosen, so a refused attempt shows up too.
  Calls.push_back("reserve " + std::to_string(TapeID) + " " + std::to_string(LengthMs));
  if (ReserveResult)
    return ReserveResult;
  Tapes[TapeID].Status = 4;
  // The hook runs with status 4 already set, so it sees the tape as reserved.
  if (AfterReserve)
    AfterReserve();
  return 0;
}

DWORD FakeTapeSide::releaseSpace(HWND, uint32_t TapeID, uint32_t RestoreStatus) {
  Calls.push_back("release " + std::to_string(TapeID) + " " + std::to_string(RestoreStatus));
  Tapes[TapeID].Status = RestoreStatus;
  return 0;
}

DWORD FakeTapeSide::releaseUnusedSpace(HWND, uint32_t TapeID) {
  Calls.push_back("release unused " + std::to_string(TapeID));
  ReserveTapeFacts &Tape = Tapes[TapeID];
  // A tape open with 'W' keeps its reservation.
  if (Tape.Status == 4 && Tape.OpenState != 'W')
    Tape.Status = 3;
  return 0;
}

DWORD FakeTapeSide::tapesOfFolder(HWND, uint32_t FolderID, std::map<uint32_t, uint32_t> &TapeOfCapsule) {
  // Cleared first, so a failing look-up hands back an empty map.
  TapeOfCapsule.clear();
  if (FindFailure)
    return FindFailure;
  // Tapes are visited by ascending ID and emplace keeps the first, so the lowest ID wins a shared
  // capsule.
  for (const auto &[Id, Tape] : Tapes)
    if (Tape.FolderID == FolderID)
      TapeOfCapsule.emplace(Tape.VideoCapsuleID, Id);
  return 0;
}

DWORD FakeTapeSide::setSource(HWND, uint32_t TapeID, uint32_t Channel, const char *Caption) {
  Calls.push_back("source " + std::to_string(TapeID) + " " + std::to_string(Channel) + " " +
                  (Caption ? Caption : ""));
  return 0;
}

DWORD FakeTapeSide::setRecordDate(HWND, uint32_t TapeID, const KavoDateParts &Date) {
  Calls.push_back("recdate " + std::to_string(TapeID) + " " + std::to_string(Date.Day) + " " +
                  std::to_string(Date.Hour));
  return 0;
}

DWORD FakeTapeSide::setQuality(HWND, uint32_t TapeID, uint32_t Quality) {
  Calls.push_back("quality " + std::to_string(TapeID) + " " + std::to_string(Quality));
  Tapes[TapeID].Quality = Quality;
  return 0;
}

DWORD FakeTapeSide::saveRecordFile(HWND, uint32_t TapeID) {
  Calls.push_back("save " + std::to_string(TapeID));
  return SaveResult;
}

DWORD FakeTapeSide::bytesForLength(uint32_t LengthMs, uint32_t, uint64_t &Bytes) {
  // Widened before multiplying: 7200000 ms gives 7200000000 bytes, beyond 32 bits.
  Bytes = uint64_t(LengthMs) * 1000; // 8 Mbit/s, index data left out
  return 0;
}

DWORD FakeTapeSide::freeBytesForTape(HWND, uint32_t, uint64_t &Bytes) {
  Bytes = FreeBytes;
  return 0;
}

} // namespace vaultdb::test
