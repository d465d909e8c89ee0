/*
 * Reads a tape's index records in batches and turns them into lookups between time, byte position,
 * scroll position and record number. SetTape clears the state of the tape before, runs a first
 * batch when the server number is 0, and leaves the rest to timers that call one of two loaders
 * again. A loader opens the handle, finds its target count and has readBatch append records and
 * publish the new count. The conversions assume that bytes spread evenly over time, so they depend
 * on the Length and MovieSize that RefreshTapeTotals keeps.
 */
#include "tvdeck/filmroll/index_model.h"

#include "tvdeck/filmroll/index_layout.h"

#include <cstdarg>
#include <cstdio>

namespace tvdeck::filmroll {

namespace {

// A double truncated toward zero into 0..UINT32_MAX.
DWORD toDword(double Value) {
  // Written as a negation so that NaN also becomes 0. Converting an out-of-range double to an
  // integer is undefined, hence both clamps.
  if (!(Value > 0))
    return 0;
  if (Value >= 4294967295.0)
    return 0xFFFFFFFF;
  return DWORD(Value);
}

// The records between the header and Bytes of index data.
uint32_t recordsIn(int64_t Bytes) {
  if (Bytes <= int64_t(HeaderBytes))
    return 0;
  // The division drops a record that is only partly there.
  const uint64_t Records = (uint64_t(Bytes) - HeaderBytes) / RecordBytes;
  return Records > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(Records);
}

} // namespace

void CFilmrollIndex::trace(const char *Format, ...) {
  char Line[256];
  va_list Arguments;
  va_start(Arguments, Format);
  std::vsnprintf(Line, sizeof Line, Format, Arguments);
  va_end(Arguments);
  Host.trace(Line);
}

// ---- Conversions --------------------------------------------------------------

DWORD CFilmrollIndex::scrollOfTime(DWORD Ms) const {
  if (Length == 0)
    return 0;
  // With a Length of 60000, 15000 ms gives a quarter of ScrollRange; a time past the end is held
  // at ScrollRange.
  const DWORD Scroll = toDword(Ms / double(Length) * double(ScrollRange));
  return Scroll > ScrollRange ? ScrollRange : Scroll;
}

DWORD CFilmrollIndex::timeOfScroll(DWORD Scroll) const { return toDword(Length * (Scroll / double(ScrollRange))); }

void CFilmrollIndex::recomputeBytesPerSecond() {
  if (Length == 0 || MovieSize <= 0) {
    BytesPerSecond = 0;
    return;
  }
  // 6,000,000 bytes over 60,000 ms give 100,000 bytes per second. The product is formed in 64 bits
  // because it soon outgrows 32.
  const uint64_t Rate = uint64_t(MovieSize) * 1000 / Length;
  BytesPerSecond = Rate > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(Rate);
}

// At 100,000 bytes per second, a record at byte 250,000 lies at 2500 ms. The result 0 also stands
// for an unknown rate or a record not loaded yet.
DWORD CFilmrollIndex::timeOfRecord(size_t N) const {
  if (BytesPerSecond == 0 || N >= Positions.size())
    return 0;
  return toDword(double(Positions[N]) * (1000.0 / BytesPerSecond));
}

int64_t CFilmrollIndex::bytesOfTime(DWORD Ms) const {
  if (Length == 0 || MovieSize <= 0)
    return 0;
  return int64_t(double(MovieSize) * (Ms / double(Length)));
}

// ---- Lookups ------------------------------------------------------------------

int CFilmrollIndex::IndexAtTime(DWORD Ms) const {
  // Both marks are inclusive. -1 means that no record can be named, either because the time is
  // outside the marks or because records or totals are lacking.
  if (Ms < InTime || Ms > OutTime || Positions.empty())
    return -1;
  if (Length == 0 || MovieSize <= 0)
    return -1;
  if (Positions.size() == 1)
    return 0;
  const int64_t Bytes = bytesOfTime(Ms);
  // Before the first picture the first record stands for the time.
  if (Bytes < Positions[0])
    return 0;
  // Each record covers the bytes from its own position up to the next one. With positions 100, 200
  // and 300, byte 200 gives record 1, and byte 300 or later leaves the loop and gives record 2.
  for (size_t N = 0; N + 1 < Positions.size(); ++N) {
    if (Positions[N] <= Bytes && Bytes < Positions[N + 1])
      return int(N);
  }
  return int(Positions.size() - 1);
}

// The two audio arrays hold only the changes, so the last change at or before Bytes decides. With
// kind 1 from byte 0 and kind 2 from 5000, byte 4999 gives 1 and 5000 gives 2. Stopping at the
// first later change relies on ascending positions.
DWORD CFilmrollIndex::AudioKindAt(int64_t Bytes) const {
  DWORD Kind = 0;
  for (size_t K = 0; K < AudioChangePositions.size(); ++K) {
    if (AudioChangePositions[K] > Bytes)
      break;
    Kind = AudioKinds[K];
  }
  return Kind;
}

// ---- Marks --------------------------------------------------------------------

BOOL CFilmrollIndex::SetInOut(DWORD In, DWORD Out) {
  InRecord = In;
  OutRecord = Out;
  const FilmrollViewer &Viewer = Host.viewer();
  // Both records must be loaded already. SetTape passes 0xFFFFFFFF as Out to fail this test on
  // purpose and get the open marks below.
  if (In < Positions.size() && Out < Positions.size()) {
    InBytes = Positions[In];
    OutBytes = Positions[Out];
    const double Scale = MovieSize > 0 ? double(Length) / double(MovieSize) : 0.0;
    InTime = toDword(double(InBytes) * Scale);
    OutTime = toDword(double(OutBytes) * Scale);
    return TRUE;
  }
  InTime = 0;
  // The end is not settled here, so the out time is left unlimited until RefreshTapeTotals finds a
  // length. The byte marks keep their former values.
  if (Viewer.m_bListPlay || Viewer.m_bGrowing) {
    OutTime = NoOutLimit;
    return FALSE;
  }
  InBytes = 0;
  OutBytes = MovieSize;
  OutTime = Length;
  return FALSE;
}

BOOL CFilmrollIndex::SetInOutTime(DWORD InMs, DWORD OutMs) {
  InTime = InMs;
  OutTime = OutMs;
  return TRUE;
}

// ---- Position -----------------------------------------------------------------

BOOL CFilmrollIndex::SetPosition(DWORD Ms) {
  // While ScrollDrag is set, the position setters refuse new values, so playback updates cannot
  // move the position during a drag.
  if (ScrollDrag)
    return FALSE;
  Position = Ms;
  return TRUE;
}

BOOL CFilmrollIndex::SetPositionBytes(int64_t Bytes) {
  if (ScrollDrag)
    return FALSE;
  Position = MovieSize > 0 ? toDword(Length * (double(Bytes) / double(MovieSize))) : 0;
  return TRUE;
}

BOOL CFilmrollIndex::SetPositionAndScroll(DWORD Ms) {
  if (ScrollDrag)
    return FALSE;
  Position = Ms;
  ScrollPos = scrollOfTime(Ms);
  return TRUE;
}

// ---- Tape ---------------------------------------------------------------------

void CFilmrollIndex::ReleaseArray() {
  Positions.clear();
  AudioChangePositions.clear();
  AudioKinds.clear();
}

BOOL CFilmrollIndex::SetTape(DWORD NewTape) {
  trace("CFilmrollWnd::SetTape(%u)", unsigned(NewTape));
  // Setting the same tape again does not reload it; ReleaseFilmroll must first reset TapeID to 0.
  if (NewTape == TapeID)
    return TRUE;
  // The loaders' handle, targets and timers belong to the tape before:
  // reading on through them would put its records into this tape's strip.
  Tape.reset();
  Host.killTimer(TimerGrowingIndex);
  Host.killTimer(TimerCompleteIndex);
  CompleteTarget = GrowingTarget = 0;
  HeaderPending = MustSeek = StillRecording = false;
  LastRecordPosition = 0;

  TapeID = NewTape;
  ReleaseArray();
  // Reports zero records at once, so the viewer and the host drop the old count even if the server
  // lookup below fails.
  publishCount();
  if (!Store.serverOf(TapeID, ServerID)) {
    trace("CFilmrollWnd::SetTape: no server of tape %u", unsigned(TapeID));
    // Back to 0, so that a later call with the same tape tries again instead of returning early.
    TapeID = 0;
    ServerID = 0;
    return FALSE;
  }
  const FilmrollViewer &Viewer = Host.viewer();
  if (Viewer.m_bListPlay || Viewer.m_bGrowing) {
    if (ServerID == 0)
      LoadGrowingIndex();
    Host.setTimer(TimerGrowingIndex, LoaderInterval);
  } else {
    // A tape with a nonzero server number is not read here but waits for the timer. A local one
    // needs the timer only if its first batch did not finish the index.
    const bool Whole = ServerID == 0 && LoadCompleteIndex() == 0;
    if (!Whole)
      Host.setTimer(TimerCompleteIndex, LoaderInterval);
  }
  Host.startThumbnails();
  RefreshTapeTotals();
  recomputeBytesPerSecond();
  // Comes after the totals because the fallback in SetInOut copies MovieSize and Length into the
  // out mark.
  SetInOut(0, 0xFFFFFFFF);
  return TRUE;
}

void CFilmrollIndex::ReleaseFilmroll() {
  for (UINT Id : {TimerGrowingIndex, TimerCompleteIndex})
    Host.killTimer(Id);
  Tape.reset();
  ScrollPos = 0;
  ScrollDrag = false;
  MovieSize = 0;
  Length = 0;
  BytesPerSecond = 0;
  ServerID = 0;
  Span = 60000;
  Position = 0;
  TapeID = 0;
  LastRecordPosition = 0;
  ReleaseArray();
  publishCount();
}

// ---- Totals -------------------------------------------------------------------

void CFilmrollIndex::RefreshTapeTotals() {
  FilmrollViewer &Viewer = Host.viewer();
  if (!Viewer.m_bPlaybackDeck)
    return;
  // For a single finished tape, totals that are both nonzero are final and not asked for again.
  // Lists and growing tapes are refreshed on each call.
  if (!Viewer.m_bListPlay && Length != 0 && MovieSize != 0 && !Viewer.m_bGrowing)
    return;
  if (TapeID == 0) {
    Length = 0;
    MovieSize = 0;
    BytesPerSecond = 0;
    return;
  }
  TapeTotals Totals;
  if (Viewer.m_bGrowing) {
    if (!Store.tapeTotals(TapeID, Totals))
      return;
    MovieSize = Totals.AssignedMovieSize;
    // The length follows from the assigned size. A negative size is raised to 0 first, as it would
    // turn into a huge unsigned number.
    Length = Host.byte2Time(TapeID, uint64_t(std::max<int64_t>(MovieSize, 0)));
    if (Length != 0)
      OutTime = Length;
    recomputeBytesPerSecond();
    return;
  }
  if (!Viewer.m_bListPlay) {
    if (!Store.tapeTotals(TapeID, Totals))
      return;
    MovieSize = Totals.MovieSize;
    Length = Totals.Length;
    recomputeBytesPerSecond();
    return;
  }
  MovieSize = Viewer.m_qwListMovieSize;
  // The length is renewed only once play reaches the last second of the known one, for 60000 ms
  // from 59 s on. The test against 1000 must come first, since the unsigned subtraction would wrap
  // below it.
  if (Viewer.m_bListLengthPending && Viewer.m_dwListLength >= 1000 &&
      Viewer.m_dPlaySeconds * 1000.0 >= double(Viewer.m_dwListLength - 1000) &&
      Store.tapeTotals(TapeID, Totals))
    Viewer.m_dwListLength = Host.byte2Time(TapeID, uint64_t(std::max<int64_t>(Totals.AssignedMovieSize, 0)));
  Length = Viewer.m_dwListLength;
  if (Length != 0)
    OutTime = Length;
  recomputeBytesPerSecond();
}

// ---- Loaders ------------------------------------------------------------------

void CFilmrollIndex::publishCount() {
  // Must run after every change to Positions, to keep the viewer's count, the last position and
  // the host in step.
  const uint32_t Count = uint32_t(Positions.size());
  Host.viewer().m_nIndexCount = int(Count);
  LastRecordPosition = Positions.empty() ? 0 : Positions.back();
  Host.recordCountChanged(Count);
}

bool CFilmrollIndex::openForLoaders(bool ForGrowing) {
  if (Tape)
    return true;
  IIndexStore::Handle Opened = Store.open(TapeID);
  if (!Opened)
    return false;
  Tape = IndexHandle(Store, Opened);
  Batch = ServerID == 0 ? LocalBatch : ServerBatch;
  // A fresh handle has to be moved past the header to the first missing record, which the seek in
  // readBatch does.
  if (ForGrowing) {
    MustSeek = true;
    StillRecording = true;
    return true;
  }
  // Records loaded through an earlier handle are kept: reading resumes behind them, and
  // CompleteTarget still holds the count from the header.
  if (!Positions.empty()) {
    MustSeek = true;
    HeaderPending = false;
  } else {
    HeaderPending = true;
  }
  return true;
}

void CFilmrollIndex::appendRecord(const uint8_t *Record) {
  const RecordHead Head = readRecordHead(Record);
  Positions.push_back(Head.Position);
  // Starting from kind 0 matches the default in AudioKindAt. Kinds 0, 0, 2, 2, 1 store just two
  // changes, to 2 and to 1.
  const DWORD LastKind = AudioKinds.empty() ? 0 : AudioKinds.back();
  if (Head.AudioKind != LastKind) {
    AudioChangePositions.push_back(Head.Position);
    AudioKinds.push_back(Head.AudioKind);
  }
}

CFilmrollIndex::BatchEnd CFilmrollIndex::readBatch(uint32_t Target) {
  const uint32_t Loaded = uint32_t(Positions.size());
  if (Target <= Loaded)
    return BatchEnd::Read;
  const uint32_t Count = std::min(Target - Loaded, Batch);
  if (MustSeek) {
    if (!Store.seek(Tape.get(), HeaderBytes + uint64_t(RecordBytes) * Loaded))
      return BatchEnd::Failed;
    MustSeek = false;
  }
  std::vector<uint8_t> Buffer(size_t(Count) * RecordBytes);
  size_t Got = 0;
  const ReadResult Result = Store.read(Tape.get(), Buffer.data(), Buffer.size(), Got);
  if (Result == ReadResult::Failed) {
    // After a failed read the handle's place is unknown, so the next batch seeks again.
    MustSeek = true;
    return BatchEnd::Failed;
  }
  // Only whole records count; the next read starts at the first one missing.
  const size_t Whole = std::min<size_t>(Got, Buffer.size()) / RecordBytes;
  if (Result != ReadResult::Ok || Whole < Count)
    MustSeek = true;
  Positions.reserve(Positions.size() + Whole);
  for (size_t N = 0; N < Whole; ++N)
    appendRecord(Buffer.data() + N * RecordBytes);
  publishCount();
  return Result == ReadResult::Ok ? BatchEnd::Read : BatchEnd::DataEnded;
}

// Returns 0 when the index is complete and 1 when it must be called again, be it after a failure
// or because more batches remain.
int CFilmrollIndex::LoadCompleteIndex() {
  if (ServerID != 0 && !Host.viewer().m_bRecLock) {
    Tape.reset();
    return 1;
  }
  if (!openForLoaders(false))
    return 1;
  // Success clears the flag and each failure returns with it still set, so the next call tries the
  // header again from offset 0. After success the handle stands at the first record and readBatch
  // needs no seek.
  while (HeaderPending) {
    if (MustSeek && !Store.seek(Tape.get(), 0))
      return 1;
    MustSeek = false;
    std::array<uint8_t, HeaderBytes> Header{};
    size_t Got = 0;
    if (Store.read(Tape.get(), Header.data(), Header.size(), Got) != ReadResult::Ok) {
      MustSeek = true;
      return 1;
    }
    CompleteTarget = headerRecordCount(Header.data());
    HeaderPending = false;
  }
  const BatchEnd End = readBatch(CompleteTarget);
  if (End == BatchEnd::Failed)
    return 1;
  // A header that promises more records than the data holds: what is whole
  // is all there is, and the timer stops instead of reading on forever.
  if (End == BatchEnd::DataEnded) {
    trace("CFilmrollWnd::LoadCompleteIndex: index ends after %zu of %u records", Positions.size(),
          unsigned(CompleteTarget));
    CompleteTarget = uint32_t(Positions.size());
  }
  if (Positions.size() < CompleteTarget)
    return 1;
  Tape.reset();
  Host.killTimer(TimerCompleteIndex);
  return 0;
}

void CFilmrollIndex::LoadGrowingIndex() {
  if (ServerID != 0 && !Host.viewer().m_bRecLock) {
    Tape.reset();
    return;
  }
  if (!openForLoaders(true))
    return;
  if (StillRecording) {
    TapeTotals Totals;
    if (!Store.tapeTotals(TapeID, Totals))
      return;
    DWORD GrowingLength = 0;
    // Once neither status says recording, the final sizes replace the assigned ones and the totals
    // are not queried again through this handle. The flag is cleared before the batch is read, so
    // this same call can finish the load.
    if (Totals.Status != 2 && Totals.cStatus != 'W') {
      StillRecording = false;
      GrowingTarget = recordsIn(Totals.IndexInfoSize);
      GrowingLength = Totals.Length;
    } else {
      GrowingTarget = recordsIn(Totals.AssignedIndexInfoSize);
      GrowingLength = Host.byte2Time(TapeID, uint64_t(std::max<int64_t>(Totals.AssignedMovieSize, 0)));
    }
    Host.sendLength(GrowingLength);
  }
  const BatchEnd End = readBatch(GrowingTarget);
  if (End == BatchEnd::Failed)
    return;
  // Once the recording has ended, data that stops short of the record's
  // size will not grow any more.
  if (End == BatchEnd::DataEnded && !StillRecording)
    GrowingTarget = uint32_t(Positions.size());
  // During recording the handle and timer stay even when all records are loaded, because the
  // target can still rise.
  if (StillRecording || Positions.size() < GrowingTarget)
    return;
  Tape.reset();
  Host.killTimer(TimerGrowingIndex);
}

} // namespace tvdeck::filmroll
