/*
 * Decides whether a deck switch, a mark or a jump may go ahead, converts recording positions to
 * times, and reads or stores marks through the Kavo calls. A switch is bracketed: after begin()
 * returns true, further switches are refused until end() or setReady() is called. The mark
 * functions ask through the host first and touch the database only after a yes.
 */
#include "tvdeck/decks/deck_rules.h"

#include "filters/common/capsule_format.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <vector>

namespace tvdeck {

namespace {
constexpr DWORD DeckSwitchGapMs = 500;
}

DWORD behindLiveEnd(DWORD Limit) { return Limit > LiveEndMarginMs ? Limit - LiveEndMarginMs : 0; }

bool DeckSwitchGuard::begin(DWORD Now) {
  // m_bEverRan lets the first switch through even at a tick below 500. The unsigned difference
  // survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  const bool TooSoon = m_bEverRan && Now - m_dwLast < DeckSwitchGapMs;
  if (!m_bReady || TooSoon) {
    // A refusal restarts the gap: after an end at 1000, tries at 1400 and 1800 both fail, and one
    // at 2300 passes.
    m_dwLast = Now;
    return false;
  }
  m_bReady = false;
  return true;
}

void DeckSwitchGuard::end(DWORD Now) {
  m_bReady = true;
  m_bEverRan = true;
  m_dwLast = Now;
}

// Picture 0 is a valid choice; -1 is the index that is refused.
bool canSetMark(int Deck, int FilmrollIndex, DWORD TapeID) { return Deck == 1 && FilmrollIndex != -1 && TapeID; }

bool canJumpToBookmark(int Deck, int Bookmark, DWORD TapeID, bool Paused) {
  return Deck == 1 && Bookmark != -1 && TapeID && !Paused;
}

DWORD bookmarkTarget(DWORD LengthMs, uint64_t BytePos, uint64_t RecordedBytes) {
  if (RecordedBytes == 0)
    return 0;
  // Worked in double so that length times position cannot overflow; the result is truncated. Byte
  // 1 of 4 in 60000 ms gives 15000.
  return DWORD(double(LengthMs) * (double(BytePos) / double(RecordedBytes)));
}

uint64_t GetIndexRecordBytePos(HWND Window, DWORD TapeID, DWORD N, bool Chasing) {
  namespace cap = tavisk::capsule;
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Window, &Tape, TapeID, 0) != 0 || !Tape)
    return 0;
  uint64_t Position = 0;
  // A return inside the lambda leaves only the lambda, so the tape is closed on every failure path
  // and Position stays 0.
  [&] {
    std::vector<BYTE> Header(cap::HeaderSize);
    ULONGLONG Read = 0;
    if (KavoReadIndexInfoData(Window, Header.data(), DWORD(Header.size()), 0, &Read, Tape) != 0 ||
        Read != Header.size())
      return;
    uint32_t Count = 0;
    std::memcpy(&Count, Header.data() + cap::HeaderRecordCountOffset, sizeof Count);
    // While the tape is recorded the header lags the records written.
    if (!Chasing && N >= Count)
      return;
    // Widened before multiplying, so a large N does not wrap at 32 bits; the seek then takes the
    // offset as low and high halves.
    const uint64_t At = cap::HeaderSize + uint64_t(cap::RecordSize) * N;
    if (KavoSeekTapeIndexInfo(Window, DWORD(At), DWORD(At >> 32), 0, Tape) != 0)
      return;
    std::vector<BYTE> Record(cap::RecordSize);
    if (KavoReadIndexInfoData(Window, Record.data(), DWORD(Record.size()), 0, &Read, Tape) != 0 ||
        Read != Record.size())
      return;
    uint32_t Low = 0, High = 0;
    std::memcpy(&Low, Record.data() + cap::RecordPositionOffset, sizeof Low);
    std::memcpy(&High, Record.data() + cap::RecordPositionOffset + 4, sizeof High);
    // The two halves are stored low first: Low 5 and High 1 give 4294967301.
    Position = uint64_t(High) << 32 | Low;
  }();
  KavoCloseTape(Window, Tape);
  return Position;
}

int SetBookmark(IDeckMarksHost &Host, HWND Window, DWORD TapeID, int FilmrollIndex, int Bookmark) {
  const bool Yes = Host.marksAsk(62037);
  Host.marksRepaintVideo();
  if (Yes && KavoSetTapeBookmark(Window, TapeID, DWORD(FilmrollIndex)) == 0) {
    Bookmark = FilmrollIndex;
    Host.marksTell(62038);
  }
  Host.marksRepaintVideo();
  return Bookmark;
}

void SetKeyPicture(IDeckMarksHost &Host, HWND Window, DWORD TapeID, int FilmrollIndex) {
  const bool Yes = Host.marksAsk(62039);
  Host.marksRepaintVideo();
  if (Yes) {
    KavoSetTapeBestIndex(Window, TapeID, DWORD(FilmrollIndex));
    Host.marksTell(62040);
  }
  Host.marksRepaintVideo();
}

} // namespace tvdeck
