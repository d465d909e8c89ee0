// What the reservation operations need of a tape, behind one narrow
// interface: read the fields they check, reserve and release the tape's disk
// space, find a folder's tapes by their capsules, and the few attribute
// writes a reservation makes. The library's own implementation calls the tape area;
// tests put a fake in its place to drive every check and failure path.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <map>

namespace vaultdb {

struct ReserveTapeFacts {
  uint32_t TapeID = 0;
  uint32_t Type = 0;           // 0 movie tape, 1 list tape
  uint32_t WriteProtected = 0;
  uint32_t Status = 3;
  char OpenState = ' ';        // 'W' while open for writing
  uint32_t Quality = 0;
  uint32_t FolderID = 0;
  uint32_t VideoCapsuleID = 0;
  uint64_t DataBytes = 0;      // movie and index data written so far
};

class ReserveTapeSide {
public:
  virtual ~ReserveTapeSide() = default;
  // Reads the tape under the tape lock: 0, 9003, or the reader's code.
  virtual DWORD readTape(HWND Window, uint32_t TapeID, ReserveTapeFacts &Facts) = 0;
  // Pre-allocates the tape's movie and index files for LengthMs at its
  // quality and puts it into Status 4; a failure leaves no files.
  virtual DWORD reserveSpace(HWND Window, uint32_t TapeID, uint32_t LengthMs) = 0;
  // Deletes the pre-allocated files, zeroes the reserved sizes and puts the
  // tape back into RestoreStatus.
  virtual DWORD releaseSpace(HWND Window, uint32_t TapeID, uint32_t RestoreStatus) = 0;
  // After its reservation went away: gives back the space of a tape that
  // still waits for its recording (Status 4, not open for writing), so that
  // the tape is new (Status 3) and can be reserved again. A tape recorded
  // into, or one whose record file no longer describes it, keeps
  // everything. 0 also when there was nothing to give back.
  virtual DWORD releaseUnusedSpace(HWND Window, uint32_t TapeID) = 0;
  // The tapes of a folder by their capsule IDs, from one pass over the tape
  // table under the tape lock. A failed pass gives its code and no map.
  virtual DWORD tapesOfFolder(HWND Window, uint32_t FolderID, std::map<uint32_t, uint32_t> &TapeOfCapsule) = 0;
  // The attribute writes of a reservation, each the attribute area's own
  // setter with its notice.
  virtual DWORD setSource(HWND Window, uint32_t TapeID, uint32_t Channel, const char *Caption) = 0;
  virtual DWORD setRecordDate(HWND Window, uint32_t TapeID, const KavoDateParts &Date) = 0;
  virtual DWORD setQuality(HWND Window, uint32_t TapeID, uint32_t Quality) = 0;
  // Writes the tape's stand-alone record file from its table record.
  virtual DWORD saveRecordFile(HWND Window, uint32_t TapeID) = 0;
  // Bytes that LengthMs of recording takes at Quality, movie and index
  // together; 1003 for a quality without a bit rate.
  virtual DWORD bytesForLength(uint32_t LengthMs, uint32_t Quality, uint64_t &Bytes) = 0;
  // Free bytes on the drive of the tape's folder.
  virtual DWORD freeBytesForTape(HWND Window, uint32_t TapeID, uint64_t &Bytes) = 0;
};

// The implementation the operations use.
ReserveTapeSide &reserveTapeSide();
// Puts Side in place (null: the library's own again); returns the one
// before. Only for tests, while no reservation operation runs.
ReserveTapeSide *replaceReserveTapeSide(ReserveTapeSide *Side);

} // namespace vaultdb
