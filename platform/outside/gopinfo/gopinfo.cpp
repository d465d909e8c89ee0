// The exports: the tape is opened for reading through the database (without
// a notice) with the window the caller handed over, and its movie data is
// scanned through a bounded block cache.
#include "platform/outside/gopinfo/gopinfo.h"

#include "platform/outside/gopinfo/gop_scanner.h"
#include "platform/outside/gopinfo/mpeg_info.h"
#include "vaultdb/vaultdb.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<HWND> ClientWindow{nullptr};

// Holds a tape open from construction to destruction and feeds its movie data to the block cache.
// Position mirrors the tape's own read position, so consecutive reads need no seek. Window is kept
// so that the tape is closed through the window that opened it, even if ClientWindow changes
// meanwhile.
class TapeMovie final : public gopinfo::MovieSource {
public:
  TapeMovie(HWND Window, DWORD TapeID) : Window(Window) {
    if (KavoOpenTape(Window, &Tape, TapeID, 0) != 0)
      Tape = nullptr;
  }
  ~TapeMovie() override {
    if (Tape)
      KavoCloseTape(Window, Tape);
  }
  TapeMovie(const TapeMovie &) = delete;
  TapeMovie &operator=(const TapeMovie &) = delete;

  bool opened() const { return Tape != nullptr; }

  // Measures by seeking to the end and asking for the position, falling back to the recorded
  // MovieSize, with a negative one taken as 0. The tape is left at its end, so Position must
  // follow or the next read would skip its seek.
  uint64_t size() {
    ULONGLONG End = 0;
    if (KavoSeekTapeMovieData(Window, 0, 0, 2, Tape) != 0 || KavoTellTapeMovieData(Window, &End, Tape) != 0)
      return uint64_t(Tape->MovieSize > 0 ? Tape->MovieSize : 0);
    Position = End;
    return End;
  }

  size_t read(uint64_t Offset, uint8_t *Buffer, size_t Length) override {
    if (Offset != Position) {
      // The seek takes the offset in two halves: 0x100000010 goes as low 0x10 and high 1.
      if (KavoSeekTapeMovieData(Window, DWORD(Offset), DWORD(Offset >> 32), 0, Tape) != 0)
        return 0;
      Position = Offset;
    }
    ULONGLONG Got = 0;
    DWORD Result = KavoReadMovieData(Window, Buffer, DWORD(Length), 0, &Got, Tape);
    // Reaching the end of the data is no failure: the Got bytes before it still count, as a short
    // read.
    if (Result != 0 && Result != KAVO_E_END_OF_DATA)
      return 0;
    Position += Got;
    return size_t(Got);
  }

private:
  HWND Window;
  TapeInfo *Tape = nullptr;
  uint64_t Position = 0;
};

// Gives PiGetNextGopPos its "no further group" answer when the tape cannot be opened. The size is
// copied out before the info is freed.
uint64_t sizeWithoutOpening(HWND Window, DWORD TapeID) {
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfoLight(Window, TapeID, &Info) != 0)
    return 0;
  uint64_t Size = uint64_t(Info->MovieSize > 0 ? Info->MovieSize : 0);
  KavoFreeTape(Window, Info);
  return Size;
}

// How much of the movie data's start PiGetMpegInfoLight looks at.
constexpr DWORD InfoBytes = 64 * 1024;

} // namespace

void PiSetWindowHandle(HWND Window) { ClientWindow = Window; }

ULONGLONG PiGetNextGopPos(DWORD TapeID, DWORD PositionLow, DWORD PositionHigh) {
  HWND Window = ClientWindow;
  TapeMovie Movie(Window, TapeID);
  if (!Movie.opened())
    return sizeWithoutOpening(Window, TapeID);
  uint64_t Size = Movie.size();
  gopinfo::BlockCache Data(Movie);
  return gopinfo::nextGop(Data, uint64_t(PositionHigh) << 32 | PositionLow, Size);
}

ULONGLONG PiGetPrevGopPos(DWORD TapeID, DWORD PositionLow, DWORD PositionHigh) {
  TapeMovie Movie(ClientWindow, TapeID);
  if (!Movie.opened())
    return 0;
  gopinfo::BlockCache Data(Movie);
  return gopinfo::prevGop(Data, uint64_t(PositionHigh) << 32 | PositionLow);
}

DWORD PiGetMpegInfoLight(DWORD Info[5], TapeInfo *Tape) {
  if (!Info || !Tape)
    return 0;
  HWND Window = ClientWindow;
  ULONGLONG Before = 0;
  if (KavoTellTapeMovieData(Window, &Before, Tape) != 0 || KavoSeekTapeMovieData(Window, 0, 0, 0, Tape) != 0)
    return 0;
  std::vector<uint8_t> Start(InfoBytes);
  ULONGLONG Got = 0;
  const DWORD Read = KavoReadMovieData(Window, Start.data(), InfoBytes, 0, &Got, Tape);
  // The caller owns this tape, so its position is restored before the read's result is judged; a
  // failed read then leaves it restored too.
  KavoSeekTapeMovieData(Window, DWORD(Before), DWORD(Before >> 32), 0, Tape);
  if (Read != 0 && Read != KAVO_E_END_OF_DATA)
    return 0;
  const std::optional<gopinfo::MpegKind> Kind = gopinfo::mpegKindOf(Start.data(), size_t(Got));
  if (!Kind)
    return 0;
  Info[0] = Kind->Kind;
  Info[1] = Kind->ByteRate;
  Info[2] = Info[3] = Info[4] = 0;
  return 1;
}
