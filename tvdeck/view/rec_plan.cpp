/*
 * Works out when a recording ends and keeps End, Length and RecordableMs in agreement by setting
 * them together. The dialog's choice passes through refusalOf first and applyEndDialog second; the
 * latter checks nothing itself. The length step does its own checking against the clock and Limit,
 * which stays as started set it. Separately, end codes are mapped to the notice they show.
 */
#include "tvdeck/view/rec_plan.h"

#include <algorithm>

namespace tvdeck {

namespace {
constexpr int64_t DaySeconds = 86400;
constexpr uint32_t NormalEndBit = 0x10000000;
} // namespace

RecPlan RecPlan::started(int64_t Now, uint32_t AllowedMs) {
  RecPlan Plan;
  Plan.Start = Now;
  // Whole seconds only: 5,400,999 ms plans 5400 s, while RecordableMs keeps the full value.
  Plan.Length = AllowedMs / 1000;
  Plan.End = Now + Plan.Length;
  Plan.Limit = Plan.End;
  Plan.RecordableMs = AllowedMs;
  Plan.Mode = RecLenLimit;
  Plan.Step = 0;
  return Plan;
}

void RecPlan::planSteps() {
  Length = uint32_t(Step + 1) * StepSeconds;
  End = Start + Length;
  RecordableMs = Length * 1000;
}

// NewEnd must not lie before Start, because the difference is stored unsigned.
void RecPlan::planUntil(int64_t NewEnd) {
  End = NewEnd;
  Length = uint32_t(End - Start);
  RecordableMs = Length * 1000;
}

int64_t RecPlan::endFor(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay) const {
  if (NewMode == RecLenSteps)
    return Start + int64_t(NewStep + 1) * StepSeconds;
  if (NewMode == RecLenLimit)
    return Limit;
  // Midnight of the start's day. For a start at 23:30, an end of 1:15 is minute 75, not after
  // minute 1410, so it moves to the next day; 25:15 gives the same end through the first branch.
  const int64_t DayStart = Start - StartSecondOfDay;
  const int StartMinuteOfDay = StartSecondOfDay / 60;
  int64_t Day = DayStart;
  if (Hour >= 24) {
    Hour -= 24;
    Day += DaySeconds;
  } else if (Hour * 60 + Minute <= StartMinuteOfDay) {
    Day += DaySeconds;
  }
  return Day + int64_t(Hour) * 3600 + int64_t(Minute) * 60;
}

unsigned RecPlan::refusalOf(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay, int64_t Now) const {
  if (NewMode == RecLenLimit)
    return 0;
  const int64_t NewEnd = endFor(NewMode, NewStep, Hour, Minute, StartSecondOfDay);
  // Both comparisons are strict: an end exactly at Now or exactly at Limit is accepted.
  if (NewEnd < Now)
    return NewMode == RecLenSteps ? IdsRecEndDurationPast : IdsRecEndClockPast;
  if (NewEnd > Limit)
    return IdsRecEndBeyondLimit;
  return 0;
}

void RecPlan::applyEndDialog(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay) {
  Mode = NewMode;
  Step = NewStep;
  if (Mode == RecLenSteps)
    planSteps();
  else
    planUntil(endFor(Mode, Step, Hour, Minute, StartSecondOfDay));
}

bool RecPlan::pressLengthStep(int64_t Now) {
  // The window equals the last step's end, 6 x 1800 s, so the skipping loop below always stops at
  // a step whose end has not passed.
  if (Now - Start > StepWindowSeconds)
    return false;
  if (Mode == RecLenSteps) {
    if (++Step > LastStep) {
      Mode = RecLenLimit;
      Step = 0;
    }
  } else if (Mode == RecLenLimit) {
    Mode = RecLenSteps;
    Step = 0;
  }
  if (Mode == RecLenSteps) {
    // A step whose end has passed already is skipped.
    while (Step < LastStep && Start + int64_t(Step + 1) * StepSeconds < Now)
      ++Step;
    // With a limit 90 minutes after the start and 40 minutes gone, presses from limit mode give 60
    // minutes, 90 minutes, then the limit again, since 120 would exceed it.
    if (Limit < Start + int64_t(Step + 1) * StepSeconds) {
      Mode = RecLenLimit;
      Step = 0;
    }
  }
  if (Mode == RecLenSteps)
    planSteps();
  else
    planUntil(Limit);
  return true;
}

// The manager ends a recording whose stream never started with all bits
// set; that is a failure although the normal-end bit is among them.
bool isNormalRecEnd(uint32_t Code) { return Code != RecEndStartFailed && (Code == 0 || (Code & NormalEndBit) != 0); }

RecEndNotice recEndNotice(uint32_t Code) {
  if (Code == 0)
    return {};
  // A normal end can still have something to show, so two such codes are picked out before the
  // rest stay silent.
  if (isNormalRecEnd(Code)) {
    if (Code == 0x19010101)
      return {RecEndNotice::Message, 63516};
    if (Code == 0x19010141)
      return {RecEndNotice::DiskFullBox, 62048};
    return {};
  }
  switch (Code) {
  case 0x9010101:
    return {RecEndNotice::Message, 63520};
  case 0x9010102:
    return {RecEndNotice::Message, 63519};
  case 0x9010181:
    return {RecEndNotice::Message, 63527};
  case 0x9010182:
    return {RecEndNotice::Message, 63516};
  default:
    // Also reached by RecEndNoAnswer and RecEndStartFailed, so a failed end always shows some
    // message.
    return {RecEndNotice::Message, 63518};
  }
}

} // namespace tvdeck
