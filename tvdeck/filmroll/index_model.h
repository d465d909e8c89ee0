// The model behind the film-roll strip: which index records of the capsule
// in playback are known and where each lies in the movie, the audio-kind
// changes, the mapping between byte positions, milliseconds and the scroll
// scale 0..32767, the in and out marks, and the two loaders that read the
// record positions, one for a finished capsule and one for a capsule still
// being recorded (or a list). The pictures are read by the thumbnail loader
// thread; the strip window owns one model and draws it.
//
// A failed recording has length 0, and a growing one may have no size yet:
// every conversion treats a zero length, movie size or byte rate as "no
// timeline" (times, bytes and scroll positions 0, no record at any time)
// instead of dividing by it.
//
// User-interface thread only.
#pragma once

#include "tvdeck/filmroll/index_store.h"
#include "tvdeck/filmroll/viewer_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tvdeck::filmroll {

// Timers of the strip that run the loaders.
inline constexpr UINT TimerGrowingIndex = 1004;
inline constexpr UINT TimerCompleteIndex = 1005;
inline constexpr UINT LoaderInterval = 1000;
// The scroll scale.
inline constexpr DWORD ScrollRange = 32767;
// An out time without a limit.
inline constexpr DWORD NoOutLimit = 0x7FFFFFFF;
// Records read per loader tick.
inline constexpr uint32_t LocalBatch = 100, ServerBatch = 10;

// What the model needs of the strip window and the application.
class IIndexModelHost {
public:
  virtual ~IIndexModelHost() = default;
  virtual FilmrollViewer &viewer() = 0;
  // The time of a movie byte position of the tape, in ms (0 when unknown).
  virtual DWORD byte2Time(DWORD TapeID, uint64_t Bytes) = 0;
  // Tells the view the length of the capsule that grows (message 0x483).
  virtual void sendLength(DWORD Ms) = 0;
  virtual void trace(const std::string &Message) = 0;
  virtual void setTimer(UINT Id, UINT Ms) = 0;
  virtual void killTimer(UINT Id) = 0;
  // The number of loaded records changed (the thumbnail loader's count).
  virtual void recordCountChanged(uint32_t Count) = 0;
  // A new tape is set: (re)start the thumbnail loader.
  virtual void startThumbnails() = 0;
};

class CFilmrollIndex {
public:
  CFilmrollIndex(IIndexStore &Store, IIndexModelHost &Host) : Store(Store), Host(Host) {}
  CFilmrollIndex(const CFilmrollIndex &) = delete;
  CFilmrollIndex &operator=(const CFilmrollIndex &) = delete;

  // ---- Tape ------------------------------------------------------------------
  // 1 when the tape is set (or was already), 0 when its server cannot be read.
  BOOL SetTape(DWORD TapeID);
  // Forgets the tape and the model's totals, position and records; closes
  // the loaders' handle and kills their timers. The in and out marks stay
  // until the next SetInOut.
  void ReleaseFilmroll();
  void ReleaseArray();
  DWORD tapeID() const { return TapeID; }
  uint16_t serverID() const { return ServerID; }

  // ---- Marks -----------------------------------------------------------------
  BOOL SetInOut(DWORD In, DWORD Out);
  BOOL SetInOutTime(DWORD InMs, DWORD OutMs);
  DWORD inTime() const { return InTime; }
  DWORD outTime() const { return OutTime; }
  DWORD inRecord() const { return InRecord; }
  DWORD outRecord() const { return OutRecord; }
  int64_t inBytes() const { return InBytes; }
  int64_t outBytes() const { return OutBytes; }

  // ---- Lookups ---------------------------------------------------------------
  // The record shown at a time; -1 outside the marks, without records or
  // without a timeline.
  int IndexAtTime(DWORD Ms) const;
  DWORD AudioKindAt(int64_t Bytes) const;
  int64_t GetLastRecordPosition() const { return LastRecordPosition; }
  int64_t GetRecordPosition(DWORD N) const { return N < Positions.size() ? Positions[N] : 0; }
  size_t recordCount() const { return Positions.size(); }

  // ---- Conversions -----------------------------------------------------------
  DWORD scrollOfTime(DWORD Ms) const;
  DWORD timeOfScroll(DWORD Scroll) const;
  DWORD timeOfRecord(size_t N) const;
  int64_t bytesOfTime(DWORD Ms) const;
  void recomputeBytesPerSecond();
  DWORD bytesPerSecond() const { return BytesPerSecond; }
  DWORD length() const { return Length; }
  int64_t movieSize() const { return MovieSize; }

  // ---- Position --------------------------------------------------------------
  DWORD GetPosition() const { return Position; }
  // 0 and no change while the scroll box is dragged.
  BOOL SetPosition(DWORD Ms);
  BOOL SetPositionBytes(int64_t Bytes);
  BOOL SetPositionAndScroll(DWORD Ms);
  // The scroll box and the follow timer move the position even while a
  // drag holds it against the setters.
  void forcePosition(DWORD Ms) { Position = Ms; }
  BOOL SetSpan(DWORD Ms) {
    Span = Ms;
    return TRUE;
  }
  DWORD span() const { return Span; }
  DWORD scrollPos() const { return ScrollPos; }
  void setScrollPos(DWORD Value) { ScrollPos = Value > ScrollRange ? ScrollRange : Value; }
  bool scrollDragging() const { return ScrollDrag; }
  void setScrollDragging(bool On) { ScrollDrag = On; }

  // ---- Loaders ---------------------------------------------------------------
  // Called by SetTape and at the start of every strip timer tick.
  void RefreshTapeTotals();
  // 0 when every record is loaded, 1 otherwise.
  int LoadCompleteIndex();
  void LoadGrowingIndex();
  // Whether the loaders hold the tape open.
  bool loaderOpen() const { return bool(Tape); }

private:
  // Opens the tape for the loaders; false when it stays closed.
  bool openForLoaders(bool ForGrowing);
  // Steps shared by both loaders: seeks when asked, reads at most a batch
  // towards Target, appends what is whole. False when nothing could be read
  // this tick (the loader retries next tick).
  enum class BatchEnd { Read, Failed, DataEnded };
  BatchEnd readBatch(uint32_t Target);
  void appendRecord(const uint8_t *Record);
  void publishCount();
  void trace(const char *Format, ...) __attribute__((format(printf, 2, 3)));

  IIndexStore &Store;
  IIndexModelHost &Host;

  DWORD TapeID = 0;
  uint16_t ServerID = 0;
  std::vector<int64_t> Positions;
  std::vector<int64_t> AudioChangePositions;
  std::vector<DWORD> AudioKinds;
  int64_t LastRecordPosition = 0;

  DWORD Length = 0;
  int64_t MovieSize = 0;
  DWORD BytesPerSecond = 0;

  DWORD InRecord = 0, OutRecord = 0;
  int64_t InBytes = 0, OutBytes = 0;
  DWORD InTime = 0, OutTime = NoOutLimit;

  DWORD Position = 0;
  DWORD Span = 60000;
  DWORD ScrollPos = 0;
  bool ScrollDrag = false;

  // Loader state, one set per model.
  IndexHandle Tape;
  uint32_t Batch = LocalBatch;
  bool MustSeek = false;
  bool HeaderPending = false;
  uint32_t CompleteTarget = 0;
  bool StillRecording = false;
  uint32_t GrowingTarget = 0;
};

} // namespace tvdeck::filmroll
