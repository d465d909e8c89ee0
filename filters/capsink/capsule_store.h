// The writer's one seam to the database and the quality tables: the tape
// calls it makes while it opens, writes and closes a capsule. The real store
// forwards to the database library; tests put a store of their own in its
// place to make any call fail with any code.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

struct TapeInfo;

namespace capsink {

class CapsuleStore {
public:
  virtual ~CapsuleStore() = default;
  // Database result codes, 0 for success.
  virtual DWORD openForWriting(HWND Window, DWORD TapeID, TapeInfo **Tape) = 0;
  virtual DWORD writeMovie(HWND Window, const uint8_t *Bytes, uint64_t Length, TapeInfo *Tape) = 0;
  virtual DWORD writeIndex(HWND Window, const uint8_t *Bytes, uint64_t Length, TapeInfo *Tape) = 0;
  virtual DWORD rewindIndex(HWND Window, TapeInfo *Tape) = 0;
  virtual DWORD setBookmark(HWND Window, DWORD TapeID, DWORD Bookmark) = 0;
  virtual DWORD closeWithNotice(HWND Window, TapeInfo *Tape) = 0;
  virtual DWORD setLength(HWND Window, DWORD TapeID, DWORD LengthMs) = 0;
  virtual uint32_t tapeQuality(const TapeInfo *Tape) = 0;
  // The quality tables: multiplex bit rate (0 or below when unknown) and the
  // index-file quality code of a tape quality.
  virtual int muxBitrate(uint32_t Quality) = 0;
  virtual int ssxQuality(uint32_t Quality) = 0;
};

// The store over the database library and the quality tables.
CapsuleStore &databaseStore();

} // namespace capsink
