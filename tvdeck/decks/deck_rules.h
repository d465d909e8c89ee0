// The rules of the viewer's two decks that stand apart from the graphs: the
// guard that lets one deck switch through per 500 ms, the first-use flags,
// which mark commands are enabled, where a bookmark lies in time, the point
// 5,000 ms before a recording's live end, and the bookmark, key picture and
// index position through the recordings database.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>

namespace tvdeck {

// Chasing playback keeps this far behind the live end of a recording.
inline constexpr DWORD LiveEndMarginMs = 5000;

// The point LiveEndMarginMs before Limit; 0 for a recording shorter than
// that (an unsigned difference would land about 49 days ahead).
DWORD behindLiveEnd(DWORD Limit);

// One deck switch at a time, and none within 500 ms of the previous one.
class DeckSwitchGuard {
public:
  // Whether the switch may run; the tick is kept either way.
  bool begin(DWORD Now);
  // The end of a switch that ran.
  void end(DWORD Now);
  bool ready() const { return m_bReady; }
  // A server connection for deck B's tape frees the switch again.
  void setReady() { m_bReady = true; }

private:
  bool m_bReady = true;
  DWORD m_dwLast = 0;
  bool m_bEverRan = false;
};

// A switch handler's first-use flag: the first call that finds its deck
// already active and playing still goes through the switch.
class FirstUse {
public:
  bool take() {
    const bool Was = m_bFresh;
    m_bFresh = false;
    return Was;
  }

private:
  bool m_bFresh = true;
};

// Set bookmark / set key picture (32789, 32780) and jump to the bookmark
// (32788).
bool canSetMark(int Deck, int FilmrollIndex, DWORD TapeID);
bool canJumpToBookmark(int Deck, int Bookmark, DWORD TapeID, bool Paused);

// The bookmark's time: the length in proportion of the byte position to the
// recorded bytes; 0 when nothing is recorded.
DWORD bookmarkTarget(DWORD LengthMs, uint64_t BytePos, uint64_t RecordedBytes);

// The movie byte position of index picture N of the tape; 0 on any failure.
// Unless Chasing, a picture beyond the records the header counts fails.
uint64_t GetIndexRecordBytePos(HWND Window, DWORD TapeID, DWORD N, bool Chasing);

// What the mark commands ask and tell the user.
class IDeckMarksHost {
public:
  virtual ~IDeckMarksHost() = default;
  // Yes / No question; true unless the answer was No.
  virtual bool marksAsk(UINT MessageID) = 0;
  virtual void marksTell(UINT MessageID) = 0;
  virtual void marksRepaintVideo() = 0;
};

// OnSetBookmark: the selected picture becomes the tape's bookmark; the new
// bookmark, or Bookmark unchanged when refused or not stored.
int SetBookmark(IDeckMarksHost &Host, HWND Window, DWORD TapeID, int FilmrollIndex, int Bookmark);
// OnSetKeyPicture: the confirmation shows whatever the database answered.
void SetKeyPicture(IDeckMarksHost &Host, HWND Window, DWORD TapeID, int FilmrollIndex);

} // namespace tvdeck
