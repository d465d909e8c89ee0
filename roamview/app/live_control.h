// The decisions of live TV that need no window: the buffer regulation's
// rate, the waits for the first data, and the programme notices queued
// against the stream's time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace roamview {

// The rate the live graph should run at for Buffered seconds in its buffer:
// a little faster above 2 s so the picture stays close to live, normal
// below 0.5 s; none when Rate is already that.
std::optional<double> LiveRateFor(double BufferedSeconds, double Rate);

// The sleeps of the wait for the first live data: 10 ms, doubling, while a
// sleep stays within 5499 ms.
std::vector<unsigned> LiveDataWaits();

struct ProgrammeNotice {
  double Time = 0; // stream seconds
  int Channel = 0;
  std::string Text;
};

// A notice at exactly 86400 s belongs to no time of the stream.
inline bool QueuedNotice(const ProgrammeNotice &N) { return N.Time != 86400.0; }

// What the regulation does with the first queued notice at Position.
enum class NoticeStep { Wait, SeekToIt, Drop };
NoticeStep NoticeStepAt(double Position, double NoticeTime);

} // namespace roamview
