// A capsule's length from the presentation stamps of its first and last
// video packs, read through the database in blocks of 2,048 bytes.
#include "tvdeck/queries/tape_queries.h"

#include "tvdeck/queries/length_rules.h"

#include "vaultdb/vaultdb.h"

#include <cinttypes>
#include <vector>

namespace tvdeck {

namespace {

constexpr int WindowBlocks = 100;
// The scan of the end steps back a window at a time while it is below this.
constexpr int BackLimit = 700;
constexpr DWORD StoredLengthQuality = 2;

// One tape opened for reading, closed exactly once on every path.
class ReadingTape {
public:
  ReadingTape(HWND Window, DWORD TapeID) : Window(Window) {
    if (KavoOpenTape(Window, &Tape, TapeID, 0) != 0)
      Tape = nullptr;
  }
  ~ReadingTape() {
    if (Tape)
      KavoCloseTape(Window, Tape);
  }
  ReadingTape(const ReadingTape &) = delete;
  ReadingTape &operator=(const ReadingTape &) = delete;

  TapeInfo *get() const { return Tape; }

private:
  HWND Window;
  TapeInfo *Tape = nullptr;
};

// What reading one block gives the scan.
enum class BlockResult {
  Data,   // the block is there to be checked
  Skip,   // a read the database refused for another reason: unchecked
  Failed, // the end of the data, or the disk would not read
};

// The scan's reads of one open tape: a window of 100 blocks at a time, in
// one database read, which costs far more than the bytes it moves. Each
// block then gives what reading it alone would have: those before the point
// where the read stopped are data, the one there has the read's result.
class WindowReader {
public:
  WindowReader(HWND Window, TapeInfo *Tape, uint64_t &Count) : Window(Window), Tape(Tape), Count(Count) {}

  // False only when the seek failed outright; any other refusal leaves the
  // position where it was and the scan goes on.
  bool seek(int64_t Offset) {
    return KavoSeekTapeMovieData(Window, DWORD(uint64_t(Offset)), DWORD(uint64_t(Offset) >> 32), 0, Tape) !=
           KAVO_E_MOVIE_SEEK;
  }

  void read() {
    ULONGLONG Got = 0;
    Count += WindowBlocks;
    Code = KavoReadMovieData(Window, Data.data(), DWORD(Data.size()), 0, &Got, Tape);
    Whole = size_t(Got) / StampBlockBytes;
  }

  BlockResult block(int N) const {
    if (size_t(N) < Whole)
      return BlockResult::Data;
    // The end of the data ends a scan as a failure, so a capsule shorter
    // than a window has no measured length, as the manager measures it.
    if (Code == KAVO_E_END_OF_DATA || Code == KAVO_E_MOVIE_READ)
      return BlockResult::Failed;
    return BlockResult::Skip;
  }

  std::optional<int64_t> stamp(int N) const { return blockStamp(&Data[size_t(N) * StampBlockBytes], StampBlockBytes); }

private:
  HWND Window;
  TapeInfo *Tape;
  uint64_t &Count;
  std::vector<uint8_t> Data = std::vector<uint8_t>(size_t(WindowBlocks) * StampBlockBytes);
  DWORD Code = 0;
  size_t Whole = 0;
};

} // namespace

int64_t CTapeQueries::Get1stPts(DWORD TapeID, HWND Window) {
  trace("★CRerarApp::Get1stPts()\n");
  ReadingTape Tape(Window, TapeID);
  if (!Tape.get())
    return -1;
  return firstPts(Tape.get(), Window);
}

int64_t CTapeQueries::firstPts(TapeInfo *Tape, HWND Window) {
  WindowReader Reader(Window, Tape, BlocksRead);
  trace("KavoSeekTapeMovieData(0) Start!\n");
  if (!Reader.seek(0))
    return -1;
  trace("KavoSeekTapeMovieData(0) Exit!\n");
  Reader.read();
  for (int N = 0; N < WindowBlocks; ++N) {
    const BlockResult Result = Reader.block(N);
    if (Result == BlockResult::Failed)
      return -1;
    if (Result == BlockResult::Skip)
      continue;
    if (std::optional<int64_t> Stamp = Reader.stamp(N))
      return *Stamp;
  }
  return 0;
}

int64_t CTapeQueries::getLastPtsSub(TapeInfo *Tape) { return lastPts(Tape, Host.queryMainWindow()); }

int64_t CTapeQueries::lastPts(TapeInfo *Tape, HWND Window) {
  trace("★CRerarApp::getLastPtsSub()\n");
  if (!Tape)
    return -1;
  WindowReader Reader(Window, Tape, BlocksRead);
  for (int Back = WindowBlocks; Back < BackLimit; Back += WindowBlocks) {
    // Read afresh for each window: a tape being recorded grows meanwhile.
    const int64_t Blocks = Tape->assignedTotalMovieSize / int64_t(StampBlockBytes);
    const int64_t Start = Blocks > Back ? (Blocks - Back) * int64_t(StampBlockBytes) : 0;
    trace("KavoSeekTapeMovieData(%" PRId64 ") Start!\n", Start);
    if (!Reader.seek(Start))
      return -1;
    trace("KavoSeekTapeMovieData(%" PRId64 ") Exit!\n", Start);
    std::optional<int64_t> Last;
    Reader.read();
    for (int N = 0; N < WindowBlocks; ++N) {
      const BlockResult Result = Reader.block(N);
      if (Result == BlockResult::Failed)
        return -1;
      if (Result == BlockResult::Skip)
        continue;
      if (std::optional<int64_t> Stamp = Reader.stamp(N))
        Last = Stamp;
    }
    if (Last)
      return *Last;
  }
  return 0;
}

int64_t CTapeQueries::GetLastPts(DWORD TapeID, HWND Window) {
  trace("★CRerarApp::GetLastPts()\n");
  ReadingTape Tape(Window, TapeID);
  if (!Tape.get())
    return -1;
  return lastPts(Tape.get(), Window);
}

BOOL CTapeQueries::GetPTSLength(DWORD TapeID, HWND Window, DWORD *Length) {
  trace("★CRerarApp::GetPTSLength()\n");
  *Length = 0;
  // The light record holds all three fields wanted here, read from the
  // tape table alone.
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfoLight(Window, TapeID, &Info) != 0) {
    m_bLengthExact = FALSE;
    return FALSE;
  }
  const DWORD Quality = Info->Quality, Stored = Info->Length;
  const char State = Info->cStatus;
  KavoFreeTape(Window, Info);

  if (Quality == StoredLengthQuality) {
    *Length = Stored;
    m_bLengthExact = TRUE;
    return TRUE;
  }
  uint16_t Server = 0;
  if (KavoGetServerIDFromTapeID(Window, &Server, TapeID) != 0) {
    *Length = Stored;
    m_bLengthExact = FALSE;
    return TRUE;
  }
  if (Server != 0) {
    // A server's tape that is being written has no length yet.
    if (State != 'W')
      *Length = Stored;
    return TRUE;
  }
  // Both ends through one opening: opening a tape costs far more than the
  // blocks read.
  ReadingTape Tape(Window, TapeID);
  const int64_t First = Tape.get() ? firstPts(Tape.get(), Window) : -1;
  const int64_t Last = First < 0 ? -1 : lastPts(Tape.get(), Window);
  const std::optional<uint32_t> Span = First < 0 || Last < 0 ? std::nullopt : stampSpanMs(First, Last);
  if (!Span) {
    m_bLengthExact = FALSE;
    return FALSE;
  }
  *Length = *Span;
  m_bLengthExact = TRUE;
  return TRUE;
}

} // namespace tvdeck
