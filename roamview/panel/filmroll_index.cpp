/*
 * Loads the index records of a source and answers which record, sound mode or time belongs to a
 * point on the strip. SetSource picks a loading method from the kind, the growing flag and the
 * movie size, so those and the times must be set before it. Later batches arrive through onTimer,
 * each opening the source afresh and continuing after the records already in Positions. Lookups
 * turn a time into a byte position in proportion to Duration and MovieSize; gestures change
 * Centre, which SliderHold can lock.
 */
#include "roamview/panel/filmroll_index.h"

#include "common/filmroll_core/index_layout.h"

#include <algorithm>

namespace roamview::panel {

using tavisk::filmroll::HeaderBytes;
using tavisk::filmroll::headerRecordCount;
using tavisk::filmroll::readRecordHead;
using tavisk::filmroll::RecordBytes;

namespace {

// The truncation of a floating-point value to an unsigned 32-bit result;
// values past the range end at its limits instead of being undefined.
uint32_t truncate32(double Value) {
  // Written as a negation so that NaN also gives 0.
  if (!(Value > 0))
    return 0;
  return Value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(Value);
}

// The product is formed in 64 bits, since a span times a pixel distance can pass the int range. A
// zero divisor gives -1.
int mulDiv(int A, int B, int C) { return C == 0 ? -1 : int((int64_t(A) * B) / C); }

} // namespace

// ---- Source ---------------------------------------------------------------------

void FilmRollIndex::Reset() {
  // Growing and SourceKind are not touched here; they keep their values for the next source.
  SliderPos = 0;
  Span = 60000;
  Centre = 0;
  SliderHold = false;
  Duration = 0;
  MovieSize = 0;
  BytesPerSecond = 0;
  Lower = Upper = 0;
  SourceName.clear();
  Positions.clear();
  ModeChangePositions.clear();
  ModeCodes.clear();
}

void FilmRollIndex::SetTimes(const CapsuleTimes &Times) {
  // Once a finished source has both values, later calls change nothing until Reset clears them.
  if (!Growing && Duration != 0 && MovieSize != 0)
    return;
  MovieSize = Times.MovieSize;
  if (!Growing) {
    Duration = Times.LengthMs;
    return;
  }
  // A growing source has its length worked out from its size: at 8000000 bits per second, 5000000
  // bytes make 5000 ms. Rates below 8 would make the divisor zero.
  const uint32_t Bits = Host.muxBitrate(Times.TapeQuality);
  Duration = Bits < 8 ? 0 : uint32_t(MovieSize * 1000 / (Bits / 8));
}

void FilmRollIndex::SetSource(const std::string &Name) {
  // The same name keeps the loaded records and just restarts the prefetch.
  if (Name == SourceName) {
    Host.startPrefetch(uint32_t(Positions.size()));
    return;
  }
  SourceName = Name;
  Positions.clear();
  ModeChangePositions.clear();
  ModeCodes.clear();
  if (SourceKind == KindServerRecording || (SourceKind == KindDatabase && Growing))
    loadGrowing();
  else if (SourceKind == KindDatabase || MovieSize >= LargeMovie)
    load(false);
  else
    load(true);
  Host.startPrefetch(uint32_t(Positions.size()));
  // 3000000 bytes over 2000 ms give 1500000 bytes per second.
  BytesPerSecond = Duration == 0 ? 0 : truncate32(1000.0 / Duration * double(MovieSize));
  ResetRange();
}

void FilmRollIndex::onTimer(unsigned Id) {
  if (Id == TimerLoadMore)
    loadMore();
  else if (Id == TimerGrowing)
    loadGrowing();
}

void FilmRollIndex::startTimer(unsigned Id) {
  // A running timer is left alone, because setting it again would restart its interval.
  if (!Host.timerRunning(Id))
    Host.setTimer(Id, LoadInterval);
}

bool FilmRollIndex::readHeader(IIndexReader &Reader, uint32_t &Count) {
  uint8_t Header[HeaderBytes];
  // Leaves the reader at the first record, where load goes on reading without a seek.
  if (!Reader.seek(0) || readFully(Reader, Header, sizeof Header).Got < sizeof Header)
    return false;
  Count = headerRecordCount(Header);
  return true;
}

uint32_t FilmRollIndex::readRecords(IIndexReader &Reader, uint32_t Limit) {
  uint8_t Record[RecordBytes];
  uint32_t Read = 0;
  for (; Read < Limit; ++Read) {
    const ReadOutcome Got = readFully(Reader, Record, sizeof Record);
    // A partial record is dropped. As Positions does not count it, the next timed load seeks to
    // its start and reads it again.
    if (Got.Failed || Got.Got < sizeof Record)
      break;
    const auto Head = readRecordHead(Record);
    Positions.push_back(uint64_t(Head.Position));
    // A change is stored when the code differs from the last one, starting from 0: kinds 0, 0, 2,
    // 2, 1 store the codes 2 and 1. Comparing with the stored list keeps this right across
    // batches.
    const uint32_t Last = ModeCodes.empty() ? 0 : ModeCodes.back();
    if (Head.AudioKind != Last) {
      ModeChangePositions.push_back(uint64_t(Head.Position));
      ModeCodes.push_back(Head.AudioKind);
    }
  }
  return Read;
}

// All records of the count, or the first 100 with timer 1005 reading the rest.
void FilmRollIndex::load(bool All) {
  std::unique_ptr<IIndexReader> Reader = Opener.open(SourceName, SourceKind);
  uint32_t Count = 0;
  if (!Reader || !readHeader(*Reader, Count))
    return;
  if (All) {
    readRecords(*Reader, Count);
    return;
  }
  const uint32_t Limit = std::min(Count, LoadBatch);
  const uint32_t Read = readRecords(*Reader, Limit);
  // A count of exactly 100 also starts the timer; its first tick finds nothing left and stops it.
  if (Count >= LoadBatch && Read == Limit)
    Host.setTimer(TimerLoadMore, LoadInterval);
}

void FilmRollIndex::loadMore() {
  std::unique_ptr<IIndexReader> Reader = Opener.open(SourceName, SourceKind);
  uint32_t Count = 0;
  if (!Reader || !readHeader(*Reader, Count))
    return;
  const uint32_t Loaded = uint32_t(Positions.size());
  const uint32_t Left = Count > Loaded ? Count - Loaded : 0;
  const uint32_t Limit = std::min(Left, LoadBatch);
  uint32_t Read = 0;
  if (Limit > 0 && Reader->seek(HeaderBytes + uint64_t(RecordBytes) * Loaded))
    Read = readRecords(*Reader, Limit);
  // Fewer than a batch left, or data that ends before its count: nothing
  // more will arrive.
  if (Left < LoadBatch || Read < Limit)
    Host.killTimer(TimerLoadMore);
  Host.prefetchCount(uint32_t(Positions.size()));
}

void FilmRollIndex::loadGrowing() {
  std::unique_ptr<IIndexReader> Reader = Opener.open(SourceName, SourceKind);
  uint32_t Count = 0;
  if (!Reader || !readHeader(*Reader, Count)) {
    // The local copy of a server's index is still empty: try again.
    startTimer(TimerGrowing);
    return;
  }
  const uint64_t Loaded = Positions.size();
  if (Reader->seek(HeaderBytes + uint64_t(RecordBytes) * Loaded)) {
    // While the source grows, the header's count is ignored and records are read until the data
    // ends.
    const uint32_t Limit = Growing ? 0xFFFFFFFFu : (Count > Loaded ? uint32_t(Count - Loaded) : 0);
    readRecords(*Reader, Limit);
  }
  // Once growing is switched off, the timer runs on until the header's count is reached.
  if (!Growing && Positions.size() >= Count)
    Host.killTimer(TimerGrowing);
  else
    startTimer(TimerGrowing);
  Host.prefetchCount(uint32_t(Positions.size()));
}

// ---- Centre ---------------------------------------------------------------------

bool FilmRollIndex::SetCentre(uint32_t Ms) {
  if (SliderHold)
    return false;
  Centre = Ms;
  return true;
}

// ---- Lookups --------------------------------------------------------------------

int FilmRollIndex::RecordAt(uint32_t Ms) const {
  if (Ms < Lower || Ms > Upper || Positions.empty())
    return -1;
  if (Positions.size() == 1)
    return 0;
  const uint64_t U = positionOfTime(Ms);
  // A time before the first record shows the first record, not the last.
  if (U < Positions[0])
    return 0;
  // With positions 0, 500 and 900, byte 500 gives record 1; byte 950 matches no pair and falls
  // through to the last record.
  for (size_t I = 0; I + 1 < Positions.size(); ++I) {
    if (Positions[I] <= U && U < Positions[I + 1])
      return int(I);
  }
  return int(Positions.size()) - 1;
}

uint32_t FilmRollIndex::ModeAt(uint32_t Ms) const {
  const uint64_t U = positionOfTime(Ms);
  uint32_t Code = 0;
  // Relies on the change positions ascending: the scan stops at the first change past U.
  for (size_t I = 0; I < ModeChangePositions.size() && ModeChangePositions[I] <= U; ++I)
    Code = ModeCodes[I];
  return Code;
}

// ---- Conversions ----------------------------------------------------------------

uint32_t FilmRollIndex::timeOfRecord(size_t I) const {
  if (BytesPerSecond == 0 || I >= Positions.size())
    return 0;
  // BytesPerSecond has lost its fraction, so this is not an exact inverse of positionOfTime.
  return truncate32(double(Positions[I]) * 1000.0 / BytesPerSecond);
}

uint32_t FilmRollIndex::sliderOfTime(uint32_t Ms) const {
  if (Duration == 0)
    return 0;
  // A time past the duration stops at the slider's right end.
  return std::min(SliderRange, truncate32(double(Ms) / Duration * SliderRange));
}

uint32_t FilmRollIndex::timeOfSlider(uint32_t Pos) const { return truncate32(double(Pos) / SliderRange * Duration); }

uint64_t FilmRollIndex::positionOfTime(uint32_t Ms) const {
  if (Duration == 0)
    return 0;
  const double Value = double(Ms) / Duration * double(MovieSize);
  return Value > 0 ? uint64_t(Value) : 0;
}

// ---- Gestures -------------------------------------------------------------------

int FilmRollIndex::pressRecord(int X, int W) const {
  // The strip's middle is Centre. With a span of 60000 and W = 600, a press at X = 450 lies 15000
  // ms later.
  const int64_t T = int64_t(Centre) + mulDiv(int(Span), X - W / 2, W);
  if (T < 0)
    return -1;
  return RecordAt(uint32_t(std::min<int64_t>(T, 0xFFFFFFFF)));
}

void FilmRollIndex::dragTo(int LastX, int X, int W) {
  // Dragging right goes back in time: 60 pixels of 600 over a span of 60000 take 6000 ms off.
  // SetCentre refuses the move while the slider holds the strip.
  const int64_t T = int64_t(Centre) + mulDiv(int(Span), LastX - X, W);
  SetCentre(uint32_t(std::clamp<int64_t>(T, 0, 0xFFFFFFFF)));
}

uint32_t FilmRollIndex::doubleClickTime(int X, int W) const {
  if (W <= 0)
    return 0;
  const double T = double(X) / W * Span + Centre - Span / 2.0;
  if (T < 0)
    return 0;
  return std::min(Duration, truncate32(T));
}

uint32_t FilmRollIndex::Wheel(int Delta) {
  // A positive Delta goes back in time, and part notches count too: 40 gives 1000 ms.
  const int64_t Shift = int64_t(Delta) * 3000 / 120;
  const int64_t T = std::clamp<int64_t>(int64_t(Centre) - Shift, 0, Upper);
  // Must come before SetCentre, which would refuse the new centre while the hold is set.
  SliderHold = false;
  SetCentre(uint32_t(T));
  return Centre;
}

SliderPost FilmRollIndex::sliderScroll(int Code, uint32_t Pos) {
  constexpr uint32_t Page = SliderRange / 100, Line = SliderRange / 1000;
  switch (Code) {
  case 4: // thumb position
  case 5: // thumb tracking
    SliderPos = uint16_t(std::min(Pos, SliderRange));
    // The hold outlasts the scroll; Wheel, AllowFollow or Reset ends it.
    SliderHold = true;
    break;
  case 3: // page right
    // A step that would reach or pass the end is not taken, so the position stays as it is.
    if (SliderPos < SliderRange - Page)
      SliderPos = uint16_t(SliderPos + Page);
    break;
  case 2: // page left
    if (SliderPos > Page)
      SliderPos = uint16_t(SliderPos - Page);
    break;
  case 1: // line right
    if (SliderPos < SliderRange - Line)
      SliderPos = uint16_t(SliderPos + Line);
    break;
  case 0: // line left
    if (SliderPos > Line)
      SliderPos = uint16_t(SliderPos - Line);
    break;
  default:
    break;
  }
  // Runs for every code, the end of scrolling included, so Centre takes the slider's resolution:
  // over 3276700 ms one step is 100 ms.
  Centre = timeOfSlider(SliderPos);
  if (Centre > Upper || Centre < Lower) {
    Centre = Centre > Upper ? Upper : Lower;
    // Moves the slider back to match the bound that Centre was held at.
    SliderPos = uint16_t(sliderOfTime(Centre));
  }
  if (Code == 8)
    return SliderPost::End;
  return Code == 5 ? SliderPost::Track : SliderPost::None;
}

} // namespace roamview::panel
