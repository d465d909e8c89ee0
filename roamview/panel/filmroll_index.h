// The film-roll strip's model: the byte position of every index record of
// the capsule in playback and the sound-mode changes, loaded all at once,
// 100 records a second (database capsules and movies of 4 GiB or more, so
// that the window stays responsive) or once a second from an index that
// still grows; the strip's centre time, span and bounds, and the mapping
// between movie bytes, milliseconds and the slider's 0..32767.
//
// Every conversion treats a zero duration, movie size or byte rate as "no
// timeline" (0) instead of dividing by it.
//
// User-interface thread only.
#pragma once

#include "roamview/panel/index_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace roamview::panel {

inline constexpr unsigned TimerFollow = 1001, TimerHold = 1002, TimerRefresh = 1003, TimerLoadMore = 1005,
                          TimerGrowing = 1006;
inline constexpr unsigned LoadInterval = 1000;
inline constexpr uint32_t LoadBatch = 100;
inline constexpr uint32_t SliderRange = 32767;
inline constexpr uint64_t LargeMovie = uint64_t(4) << 30;

// What the model needs of the strip window and the application.
class IFilmRollHost {
public:
  virtual ~IFilmRollHost() = default;
  virtual void setTimer(unsigned Id, unsigned Ms) = 0;
  virtual void killTimer(unsigned Id) = 0;
  virtual bool timerRunning(unsigned Id) const = 0;
  // The multiplex rate (bits per second) of a tape quality; 0 when unknown.
  virtual uint32_t muxBitrate(int TapeQuality) = 0;
  // (Re)starts the prefetch over the records loaded so far.
  virtual void startPrefetch(uint32_t Count) = 0;
  // More records were loaded.
  virtual void prefetchCount(uint32_t Count) = 0;
};

// The capsule information the player keeps for the capsule in playback.
struct CapsuleTimes {
  uint64_t MovieSize = 0;
  uint32_t LengthMs = 0;
  int TapeQuality = 0;
};

// What a slider notification leaves for the strip to post.
enum class SliderPost { None, Track, End };

class FilmRollIndex {
public:
  FilmRollIndex(IIndexOpener &Opener, IFilmRollHost &Host) : Opener(Opener), Host(Host) {}
  FilmRollIndex(const FilmRollIndex &) = delete;
  FilmRollIndex &operator=(const FilmRollIndex &) = delete;

  // ---- Source ----------------------------------------------------------------
  // Empties the model (the window's Reset stops the prefetch and its timers).
  void Reset();
  void SetGrowing(bool On) { Growing = On; }
  void SetSourceKind(int Kind) { SourceKind = Kind; }
  void SetTimes(const CapsuleTimes &Times);
  void SetSource(const std::string &Name);
  const std::string &sourceName() const { return SourceName; }
  // Timers 1005 and 1006 of the strip.
  void onTimer(unsigned Id);

  // ---- Centre and bounds -----------------------------------------------------
  // Refused (false) while the slider holds the strip.
  bool SetCentre(uint32_t Ms);
  uint32_t GetCentre() const { return Centre; }
  void AllowFollow() { SliderHold = false; }
  void SetSpan(uint32_t Ms) { Span = Ms; }
  uint32_t span() const { return Span; }
  void ResetRange() {
    Lower = 0;
    Upper = Duration;
  }
  void setBounds(uint32_t Low, uint32_t High) {
    Lower = Low;
    Upper = High;
  }
  bool sliderHold() const { return SliderHold; }
  uint16_t sliderPos() const { return SliderPos; }

  // ---- Lookups ---------------------------------------------------------------
  // The record under time Ms; -1 outside the bounds or without records.
  int RecordAt(uint32_t Ms) const;
  // The sound-mode code in force at time Ms; 0 before the first change.
  uint32_t ModeAt(uint32_t Ms) const;
  size_t recordCount() const { return Positions.size(); }
  uint64_t position(size_t I) const { return Positions[I]; }
  uint32_t duration() const { return Duration; }
  uint64_t movieSize() const { return MovieSize; }
  uint32_t bytesPerSecond() const { return BytesPerSecond; }

  // ---- Conversions -----------------------------------------------------------
  uint32_t timeOfRecord(size_t I) const;
  uint32_t sliderOfTime(uint32_t Ms) const;
  uint32_t timeOfSlider(uint32_t Pos) const;
  uint64_t positionOfTime(uint32_t Ms) const;

  // ---- Gestures (the strip W pixels wide) --------------------------------------
  // The record number a press at x reports.
  int pressRecord(int X, int W) const;
  // A drag from LastX to X; the new centre, never below 0.
  void dragTo(int LastX, int X, int W);
  // The time a double click at x reports, within 0 and the duration.
  uint32_t doubleClickTime(int X, int W) const;
  // A wheel step of Delta (120 a notch) moves the centre back 3000 ms a notch,
  // within 0 and the upper bound; the new centre.
  uint32_t Wheel(int Delta);
  // A slider notification (code, reported position); the centre follows.
  SliderPost sliderScroll(int Code, uint32_t Pos);

private:
  void load(bool All);
  void loadMore();
  void loadGrowing();
  // Reads the header's count; false when the source gives no whole header.
  bool readHeader(IIndexReader &Reader, uint32_t &Count);
  // Reads up to Limit records from the reader's position; the number appended.
  uint32_t readRecords(IIndexReader &Reader, uint32_t Limit);
  void startTimer(unsigned Id);

  IIndexOpener &Opener;
  IFilmRollHost &Host;

  std::string SourceName;
  int SourceKind = 0;
  bool Growing = false;
  uint64_t MovieSize = 0;
  uint32_t Duration = 0;
  uint32_t BytesPerSecond = 0;
  uint32_t Centre = 0;
  uint32_t Span = 60000;
  uint32_t Lower = 0, Upper = 0;
  bool SliderHold = false;
  uint16_t SliderPos = 0;

  std::vector<uint64_t> Positions;
  std::vector<uint64_t> ModeChangePositions;
  std::vector<uint32_t> ModeCodes;
};

} // namespace roamview::panel
