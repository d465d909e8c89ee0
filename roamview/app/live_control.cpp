/*
 * Regulates live playback from plain numbers and keeps no state, so the caller passes the current
 * rate or position each time.
 */
#include "roamview/app/live_control.h"

namespace roamview {
namespace {

constexpr double FastRate = 1.05, NormalRate = 1.0;
constexpr double TooMuchBuffered = 2.0, TooLittleBuffered = 0.5;
constexpr unsigned FirstWaitMs = 10, LongestWaitMs = 5499;
constexpr double FarFromNotice = 30.0, PastNotice = 2.0;

} // namespace

std::optional<double> LiveRateFor(double BufferedSeconds, double Rate) {
  if (BufferedSeconds > TooMuchBuffered && Rate != FastRate)
    return FastRate;
  if (BufferedSeconds < TooLittleBuffered && Rate != NormalRate)
    return NormalRate;
  // Between 0.5 and 2 s the rate stays, so it does not flip at a single limit.
  return std::nullopt;
}

std::vector<unsigned> LiveDataWaits() {
  std::vector<unsigned> Waits;
  // Ten waits from 10 to 5120 ms, 10230 ms in all.
  for (unsigned Ms = FirstWaitMs; Ms <= LongestWaitMs; Ms *= 2)
    Waits.push_back(Ms);
  return Waits;
}

NoticeStep NoticeStepAt(double Position, double NoticeTime) {
  // The far test comes first, or Drop would take late positions too. For a notice at 100, position
  // 131 seeks, 103 drops and 102 waits.
  if (Position > NoticeTime + FarFromNotice || Position < NoticeTime - FarFromNotice)
    return NoticeStep::SeekToIt;
  if (Position > NoticeTime + PastNotice)
    return NoticeStep::Drop;
  return NoticeStep::Wait;
}

} // namespace roamview
