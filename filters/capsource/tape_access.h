// The database calls the capsule source makes on its one open tape, behind
// one narrow seam: the filter's module goes to the recordings database, the
// tests to a tape in memory whose writer they drive.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kernel/kernel.h"

namespace capsource {

// What the source reads of a tape record.
struct TapeFacts {
  uint32_t Status = 0;     // 2 while being recorded
  int64_t MovieSize = 0;   // bytes
  uint32_t LengthMs = 0;
};

// The database's "no data at this position yet" (also with a partial count).
inline constexpr DWORD kEndOfData = 2005;
// The database's "no such tape": its slot was freed, by a delete.
inline constexpr DWORD kTapeGone = 1009;
// The tape status of a capsule being recorded.
inline constexpr uint32_t kStatusRecording = 2;

class TapeAccess {
public:
  virtual ~TapeAccess() = default;
  // Opens TapeID for reading (with notices when asked); 0 on success, else
  // the database's code with nothing left open.
  virtual DWORD open(HWND Window, DWORD TapeID, bool WithNotice) = 0;
  // Closes the tape the way it was opened; nothing when none is open.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The record handed out with the open.
  virtual TapeFacts openedFacts() const = 0;
  // The record as the database has it now (a light query).
  virtual DWORD queryFacts(TapeFacts &Facts) = 0;
  // Takes the tape's readable size afresh. The database lets a reader of a
  // recording read only what the writer last vouched for, and looks again
  // only every few seconds: once the recording has ended, the rest of it is
  // readable only after this.
  virtual DWORD reload() = 0;
  // Reads up to Count movie bytes at the tape's position; *Read says how many.
  virtual DWORD read(uint8_t *Buffer, uint64_t Count, uint64_t *Read) = 0;
  // Moves the tape's position to the stored byte Position.
  virtual DWORD seek(uint64_t Position) = 0;
};

// The recordings database's tape functions.
std::unique_ptr<TapeAccess> makeDatabaseTapeAccess();

}  // namespace capsource
