/*
 * Connects the writer to the database library and the quality tables. Each method passes its
 * arguments to one library call or reads one tape field, and the library's result codes go back
 * unchanged for the writer to judge. The store keeps no state of its own.
 */
#include "filters/capsink/capsule_store.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

namespace capsink {

namespace {

class DatabaseStore final : public CapsuleStore {
public:
  DWORD openForWriting(HWND Window, DWORD TapeID, TapeInfo **Tape) override {
    return KavoOpenTapeWithNotice(Window, Tape, TapeID, 1);
  }
  DWORD writeMovie(HWND Window, const uint8_t *Bytes, uint64_t Length, TapeInfo *Tape) override {
    ULONGLONG Written = 0;
    // The library takes the length as two halves, low first: 0x100000010 bytes become 0x10 and 1.
    // The written count is dropped, so the writer goes by the result code alone.
    return KavoWriteMovieData(Window, Bytes, DWORD(Length), DWORD(Length >> 32), &Written, Tape);
  }
  DWORD writeIndex(HWND Window, const uint8_t *Bytes, uint64_t Length, TapeInfo *Tape) override {
    ULONGLONG Written = 0;
    return KavoWriteIndexInfoData(Window, Bytes, DWORD(Length), DWORD(Length >> 32), &Written, Tape);
  }
  DWORD rewindIndex(HWND Window, TapeInfo *Tape) override { return KavoSeekTapeIndexInfo(Window, 0, 0, 0, Tape); }
  DWORD setBookmark(HWND Window, DWORD TapeID, DWORD Bookmark) override {
    return KavoSetTapeBookmark(Window, TapeID, Bookmark);
  }
  DWORD closeWithNotice(HWND Window, TapeInfo *Tape) override { return KavoCloseTapeWithNotice(Window, Tape); }
  DWORD setLength(HWND Window, DWORD TapeID, DWORD LengthMs) override {
    return KavoSetTapeLength(Window, TapeID, LengthMs);
  }
  // Reads the open tape directly, so it has to be called before closeWithNotice, after which the
  // tape is freed.
  uint32_t tapeQuality(const TapeInfo *Tape) override { return Tape->Quality; }
  int muxBitrate(uint32_t Quality) override { return QualtabGetMuxBitrate(int(Quality)); }
  int ssxQuality(uint32_t Quality) override { return QualtabTQtoSsxQ(int(Quality)); }
};

} // namespace

CapsuleStore &databaseStore() {
  // Built on the first call and then shared by every caller.
  static DatabaseStore Store;
  return Store;
}

} // namespace capsink
