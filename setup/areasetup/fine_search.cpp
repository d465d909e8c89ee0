/*
 * Both searches measure a start frequency, then walk away from it in fine steps, comparing each
 * offset with the last accepted one until the pair shows that the carrier was crossed. They keep
 * no state between calls and reach the tuner only through the Measure function passed in. A start
 * without lock, a contradictory offset, a lost picture or a spent limit gives a result with Found
 * false.
 */
#include "setup/areasetup/fine_search.h"

namespace areasetup {

namespace {

// 32 steps of 62.5 kHz span 2 MHz upwards, and 16 span 1 MHz downwards. A repeated measurement
// uses up one of them too.
constexpr int UpLimit = 32;
constexpr int DownLimit = 16;
constexpr int RecheckCount = 10;

// What one offset tells a search.
enum class Step { MoveOn, Again, Succeed, Fail };

// Upwards: the carrier lies where the offset turns from 0 or 1 to negative.
Step upRule(int32_t Offset, int32_t Previous) {
  // Going up, the offset should fall from 2 towards -2, so a rise from 0 to 1 or from 1 to 2
  // fails.
  switch (Offset) {
  case 0:
    return Step::MoveOn;
  case 1:
    return Previous == 0 ? Step::Fail : Step::MoveOn;
  case 2:
    return Previous == 1 ? Step::Fail : Step::MoveOn;
  case -1:
  case -2:
    return Previous == 0 || Previous == 1 ? Step::Succeed : Step::Again;
  default:
    return Step::Fail;
  }
}

} // namespace

FineResult searchUp(const MeasureFn &Measure, int64_t Start) {
  FineResult R;
  Measurement First = Measure(Start);
  if (!First.Locked)
    return R;
  int64_t PreviousHz = Start;
  int32_t Previous = First.Offset;
  int64_t Current = Start + FineStepHz;
  for (int N = 0; N < UpLimit; ++N) {
    Measurement M = Measure(Current);
    // A lost picture ends the search unless this very offset decides it.
    Step S = upRule(M.Offset, Previous);
    if (S == Step::Succeed) {
      // The answer is the last frequency before the sign change: offsets 1, 0, -1 at 175, 175.0625
      // and 175.125 MHz give 175.0625 MHz with offset 0.
      R = {true, PreviousHz, Previous};
      return R;
    }
    if (S == Step::Fail || !M.Locked)
      return R;
    if (S == Step::MoveOn) {
      PreviousHz = Current;
      Previous = M.Offset;
      Current += FineStepHz;
    }
  }
  return R;
}

FineResult searchDown(const MeasureFn &Measure, int64_t Start) {
  FineResult R;
  Measurement First = Measure(Start);
  if (!First.Locked)
    return R;
  int64_t PreviousHz = Start;
  int32_t Previous = First.Offset;
  int64_t Current = Start - FineStepHz;
  for (int N = 0; N < DownLimit; ++N) {
    Measurement M = Measure(Current);
    // An offset outside -2 to 2 matches no case and keeps this value, which ends the search.
    Step S = Step::Fail;
    FineResult Hit;
    switch (M.Offset) {
    case 0:
      S = Step::MoveOn;
      break;
    case -1:
      S = Previous == 2 ? Step::Fail : Step::MoveOn;
      break;
    case -2:
      S = Previous == 1 ? Step::Fail : Step::MoveOn;
      break;
    case 1:
      if (Previous == 0) {
        S = Step::Succeed;
        Hit = {true, PreviousHz, 0};
      } else if (Previous == -1) {
        S = Step::Succeed;
        // From -1 straight to 1 no offset of 0 was seen, so the current frequency is taken, not
        // the previous one.
        Hit = {true, Current, 1};
      } else {
        S = Step::Again;
      }
      break;
    case 2:
      if (Previous == 0 || Previous == 1) {
        S = Step::Succeed;
        Hit = {true, PreviousHz, Previous};
      } else {
        S = Previous == 2 ? Step::Fail : Step::Again;
      }
      break;
    default:
      break;
    }
    if (S == Step::Succeed)
      return Hit;
    if (S == Step::Fail || !M.Locked)
      return R;
    if (S == Step::MoveOn) {
      PreviousHz = Current;
      Previous = M.Offset;
      Current -= FineStepHz;
    }
  }
  return R;
}

bool recheckLock(const MeasureFn &Measure, int64_t Hz) {
  for (int N = 0; N < RecheckCount; ++N) {
    Measurement M = Measure(Hz);
    // A single bad measurement rejects the frequency, so only a steady one takes all ten.
    if (!M.Locked || M.Offset == 2 || M.Offset == -2)
      return false;
  }
  return true;
}

} // namespace areasetup
