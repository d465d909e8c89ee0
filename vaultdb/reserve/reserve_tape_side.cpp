// The library's own tape side of the reservation operations.
#include "vaultdb/reserve/reserve_tape_side.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include "lookup/qualtab/qualtab.h"

#include <cstring>
#include <string>

namespace vaultdb {

namespace {
// Has no data members, so one instance can serve every caller; what must hold together is guarded
// by the tape lock inside the methods that need it.
class LibraryTapeSide final : public ReserveTapeSide {
public:
  DWORD readTape(HWND Window, uint32_t TapeID, ReserveTapeFacts &Facts) override;
  DWORD reserveSpace(HWND Window, uint32_t TapeID, uint32_t LengthMs) override;
  DWORD releaseSpace(HWND Window, uint32_t TapeID, uint32_t RestoreStatus) override;
  DWORD releaseUnusedSpace(HWND Window, uint32_t TapeID) override;
  DWORD tapesOfFolder(HWND Window, uint32_t FolderID, std::map<uint32_t, uint32_t> &TapeOfCapsule) override;
  DWORD setSource(HWND Window, uint32_t TapeID, uint32_t Channel, const char *Caption) override;
  DWORD setRecordDate(HWND Window, uint32_t TapeID, const KavoDateParts &Date) override;
  DWORD setQuality(HWND Window, uint32_t TapeID, uint32_t Quality) override;
  DWORD saveRecordFile(HWND Window, uint32_t TapeID) override;
  DWORD bytesForLength(uint32_t LengthMs, uint32_t Quality, uint64_t &Bytes) override;
  DWORD freeBytesForTape(HWND Window, uint32_t TapeID, uint64_t &Bytes) override;
};
} // namespace

DWORD LibraryTapeSide::readTape(HWND Window, uint32_t TapeID, ReserveTapeFacts &Facts) {
  TapeInfo *Info = nullptr;
  {
    // The lock covers only the read. Info is this call's own copy, so the facts are taken from it
    // after the lock is let go, and Facts stays untouched when the read fails.
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Info))
      return Result;
  }
  Facts.TapeID = TapeID;
  Facts.Type = Info->Type;
  Facts.WriteProtected = Info->WriteProtected;
  Facts.Status = Info->Status;
  Facts.OpenState = Info->cStatus;
  Facts.Quality = Info->Quality;
  Facts.FolderID = Info->FolderID;
  Facts.VideoCapsuleID = Info->VideoCapsuleID;
  // Both sizes are widened before adding, so that the sum is formed in 64 bits.
  Facts.DataBytes = uint64_t(Info->MovieSize) + uint64_t(Info->IndexInfoSize);
  freeTapeInfo(Info);
  return 0;
}

DWORD LibraryTapeSide::bytesForLength(uint32_t LengthMs, uint32_t Quality, uint64_t &Bytes) {
  int Rate = QualtabGetMuxBitrate(int(Quality));
  // A negative rate means the quality has none; it must be caught before the cast to unsigned
  // turns it into a huge number.
  if (Rate < 0)
    return 1003;
  // Whole seconds times bytes per second. With a rate of 8000000, 90500 ms give 90 * 1000000 =
  // 90000000 bytes. Without the widening, 7200 s at that rate would already overflow 32 bits.
  uint64_t Movie = uint64_t(LengthMs / 1000) * uint64_t(uint32_t(Rate) / 8);
  // One index record for each full 500 ms plus one header: 90500 ms need 181 records.
  uint64_t Index = uint64_t(LengthMs / 500) * CapsuleIndexRecordBytes + CapsuleHeaderBytes;
  Bytes = Movie + Index;
  return 0;
}

DWORD LibraryTapeSide::reserveSpace(HWND Window, uint32_t TapeID, uint32_t LengthMs) {
  return reserveTapeSpaceByID(Window, TapeID, LengthMs);
}

DWORD LibraryTapeSide::releaseSpace(HWND Window, uint32_t TapeID, uint32_t RestoreStatus) {
  return releaseTapeSpaceByID(Window, TapeID, RestoreStatus);
}

// The tape's record file still describes the tape of the table: the same
// capsule in the same cabinet, with the same UID (the record date for a
// tape without one; a changed reservation moves the table's record date
// alone). Otherwise the capsule's files may belong to another recording.
static bool recordFileDescribes(uint32_t TapeID, const TapeFields &Table) {
  std::string Path;
  RecordFileContent File;
  // A record file that cannot be found or read counts as not matching, so the caller then keeps
  // the tape's files.
  if (tapeRecordFilePath(TapeID, Path) != 0 || readRecordFile(Path, File) != 0)
    return false;
  if (File.Fields.VideoCapsuleID != Table.VideoCapsuleID || File.Fields.CabinetID != Table.CabinetID)
    return false;
  // One UID on either side is enough to make the UIDs decide: a tape with one never matches a file
  // without one. The dates are compared only when both are missing.
  if (Table.UID[0] != '\0' || File.Fields.UID[0] != '\0')
    return std::strcmp(File.Fields.UID, Table.UID) == 0;
  return std::memcmp(&File.Fields.RecDate, &Table.RecDate, sizeof Table.RecDate) == 0;
}

DWORD LibraryTapeSide::releaseUnusedSpace(HWND Window, uint32_t TapeID) {
  // Held across the check and the release (which takes the lock again), so
  // that a recording cannot start in between.
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeFields Tape;
  // The state is read afresh under the lock, since facts read earlier by a caller may be out of
  // date by now.
  if (DWORD Result = readTapeFields(TapeID, Tape))
    return Result;
  // All three must hold before files are deleted: the tape waits in Status 4, it is not open for
  // writing, and its record file matches. Otherwise nothing is done, and that is a success.
  if (Tape.Status != 4 || Tape.cStatus == 'W' || !recordFileDescribes(TapeID, Tape))
    return 0;
  return releaseTapeSpaceByID(Window, TapeID, 3);
}

DWORD LibraryTapeSide::tapesOfFolder(HWND, uint32_t FolderID, std::map<uint32_t, uint32_t> &TapeOfCapsule) {
  // Emptied first, so that a failed pass does not leave the tapes of an earlier call in the map.
  TapeOfCapsule.clear();
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  // A record that does not read back is left out, as a free slot would be.
  walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
    TapeFields Tape;
    // Tapes without a capsule number above 0 are left out.
    if (decodeRawTapeFields(Raw, Tape) && uint32_t(Tape.FolderID) == FolderID && Tape.VideoCapsuleID > 0)
      TapeOfCapsule.emplace(uint32_t(Tape.VideoCapsuleID), Id);
    return true;
  });
  return 0;
}

// A reservation changes its tape through the attribute setters like any
// other caller: the same columns, record-file mirror, stamp rule and notice.
DWORD LibraryTapeSide::setSource(HWND Window, uint32_t TapeID, uint32_t Channel, const char *Caption) {
  return KavoSetTapeSource(Window, TapeID, Channel, Caption);
}

DWORD LibraryTapeSide::setRecordDate(HWND Window, uint32_t TapeID, const KavoDateParts &Date) {
  return setTapeRecordDateForReserve(Window, TapeID, Date);
}

DWORD LibraryTapeSide::setQuality(HWND Window, uint32_t TapeID, uint32_t Quality) {
  return setTapeQuality(Window, TapeID, Quality);
}

// Reads the tape, finds the path of its record file and writes the file from what was read. A
// failed path lookup skips the writing and is returned as the result.
DWORD LibraryTapeSide::saveRecordFile(HWND Window, uint32_t TapeID) {
  TapeInfo *Info = nullptr;
  if (DWORD Result = KavoGetTapeInfo(Window, TapeID, &Info))
    return Result;
  std::string Path;
  DWORD Result = tapeRecordFilePath(TapeID, Path);
  if (Result == 0) {
    // Each size is passed as two 32-bit halves, the low one first: 5000000000 goes as 705032704
    // and 1.
    uint64_t Movie = uint64_t(Info->MovieSize), Index = uint64_t(Info->IndexInfoSize);
    Result = KavoSaveVTapeDBFile(Window, Info->Name, DWORD(Movie), DWORD(Movie >> 32), DWORD(Index),
                                 DWORD(Index >> 32), Info, Path.c_str(), 0);
  }
  // Reached after a failed path or save as well, so Info is released on each way out once it was
  // read.
  KavoFreeTape(Window, Info);
  return Result;
}

// The lock is held only to look up the tape's folder; the drive is asked after it is let go, so a
// slow disk does not hold up other users of the tape table.
DWORD LibraryTapeSide::freeBytesForTape(HWND, uint32_t TapeID, uint64_t &Bytes) {
  uint32_t FolderID = 0;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    TapeFields Fields;
    if (DWORD Result = readTapeFields(TapeID, Fields))
      return Result;
    FolderID = uint32_t(Fields.FolderID);
  }
  std::string Directory;
  if (DWORD Result = folderPath(FolderID, Directory))
    return Result;
  // The free space as recordings see it: with the drive's reserve kept back.
  int64_t Free = 0;
  // The first character of the folder's path is taken as the drive letter.
  if (DWORD Result = mediumFreeBytes(Directory[0], Free))
    return Result;
  // The kept-back reserve can push the value below 0; cast directly, -1 would become the largest
  // 64-bit number and look like endless space.
  Bytes = Free > 0 ? uint64_t(Free) : 0;
  return 0;
}

static LibraryTapeSide &librarySide() {
  // Built on first use and not deleted, so references to it stay valid until the process ends.
  static LibraryTapeSide *Side = new LibraryTapeSide;
  return *Side;
}

// Null stands for the library's own side. The pointer has no lock, so it must not be changed while
// another thread uses it.
static ReserveTapeSide *CurrentSide = nullptr;

ReserveTapeSide &reserveTapeSide() { return CurrentSide ? *CurrentSide : librarySide(); }

// The return value is never null, so handing it back in a later call restores the former side.
// Side is not owned: it must live for as long as it is in place.
ReserveTapeSide *replaceReserveTapeSide(ReserveTapeSide *Side) {
  ReserveTapeSide *Before = CurrentSide ? CurrentSide : &librarySide();
  CurrentSide = Side;
  return Before;
}

} // namespace vaultdb
