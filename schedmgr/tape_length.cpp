// A recording's length from the presentation stamps of its first and last
// video packs: the first stamp among the first 100 blocks, the last among
// the last 100 blocks (then 200, up to 600 when the end holds none).
#include "schedmgr/rec_tape.h"

#include "schedmgr/pack_stamp.h"
#include "schedmgr/res_text.h"

#include "vaultdb/vaultdb.h"

#include <vector>

namespace schedmgr {

namespace {

constexpr DWORD WindowBlocks = 100;
constexpr DWORD LongestWindow = 600;

// One tape open for reading, closed on every path.
class OpenTape {
public:
  OpenTape(HWND Window, DWORD TapeID) : Window(Window) { Error = KavoOpenTape(Window, &Tape, TapeID, 0); }
  ~OpenTape() {
    if (Tape)
      KavoCloseTape(Window, Tape);
  }
  OpenTape(const OpenTape &) = delete;
  OpenTape &operator=(const OpenTape &) = delete;

  DWORD error() const { return Error; }
  int64_t movieBytes() const { return Tape ? Tape->MovieSize : 0; }
  DWORD seekBlock(uint64_t Block) {
    const uint64_t Offset = Block * StampBlockBytes;
    return KavoSeekTapeMovieData(Window, DWORD(Offset), DWORD(Offset >> 32), 0, Tape);
  }
  // Reads one whole block; any shortfall counts as the end of the data.
  DWORD readBlock(uint8_t *Block) {
    ULONGLONG Read = 0;
    const DWORD Code = KavoReadMovieData(Window, Block, DWORD(StampBlockBytes), 0, &Read, Tape);
    if (Code != 0)
      return Code;
    return Read == StampBlockBytes ? 0u : DWORD(KAVO_E_END_OF_DATA);
  }

private:
  HWND Window;
  TapeInfo *Tape = nullptr;
  DWORD Error = 0;
};

struct StampResult {
  DWORD Error = 0;
  int64_t Stamp = 0;
};

StampResult firstStamp(HWND Window, DWORD TapeID) {
  OpenTape Tape(Window, TapeID);
  if (Tape.error())
    return {Tape.error(), 0};
  if (DWORD Code = Tape.seekBlock(0))
    return {Code, 0};
  std::vector<uint8_t> Block(StampBlockBytes);
  for (DWORD N = 0; N < WindowBlocks; ++N) {
    if (DWORD Code = Tape.readBlock(Block.data()))
      return {Code, 0};
    if (auto Stamp = blockStamp(Block.data(), Block.size()))
      return {0, *Stamp};
  }
  return {0, 0};
}

StampResult lastStamp(HWND Window, DWORD TapeID) {
  OpenTape Tape(Window, TapeID);
  if (Tape.error())
    return {Tape.error(), 0};
  const uint64_t Blocks = uint64_t(Tape.movieBytes()) / StampBlockBytes;
  std::vector<uint8_t> Block(StampBlockBytes);
  std::optional<int64_t> Last;
  for (DWORD Back = WindowBlocks; !Last && Back <= LongestWindow; Back += WindowBlocks) {
    if (DWORD Code = Tape.seekBlock(Blocks > Back ? Blocks - Back : 0))
      return {Code, 0};
    for (DWORD N = 0; N < WindowBlocks; ++N) {
      if (DWORD Code = Tape.readBlock(Block.data()))
        return {Code, 0};
      if (auto Stamp = blockStamp(Block.data(), Block.size()))
        Last = Stamp;
    }
  }
  return {0, Last.value_or(0)};
}

} // namespace

DWORD CRecTape::MeasureTapeLength(DWORD Tape) {
  const StampResult First = firstStamp(ClientWindow, Tape);
  if (First.Error == 0)
    Log.LogText(resFormat(6148, {formatText("%d", {First.Stamp})}));
  const StampResult Last = First.Error ? StampResult{} : lastStamp(ClientWindow, Tape);
  if (First.Error == 0 && Last.Error == 0)
    Log.LogText(resFormat(6149, {formatText("%d", {Last.Stamp})}));
  if (First.Error)
    ReportDatabaseError(First.Error);
  else if (Last.Error)
    ReportDatabaseError(Last.Error);
  if (First.Error || Last.Error || Last.Stamp < First.Stamp) {
    ReportMessage(2008, 0);
    return 0;
  }
  // 90 kHz ticks to milliseconds.
  return DWORD((Last.Stamp - First.Stamp) / 90);
}

} // namespace schedmgr
