// The recording plan: the end the end time dialog and the length step give,
// and what each end code shows.
#include "tvdeck/view/rec_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tvdeck::RecEndNotice;
using tvdeck::RecPlan;

constexpr int64_t Minute = 60, Hour = 3600, Day = 86400;
// A start at 21:10:30 local time; its day began at Midnight.
constexpr int64_t Midnight = 1'765'000'800;
// 76230 seconds. The odd 30 seconds matter: they put the start after the beginning of its own
// minute, which the 21:10 case below relies on.
constexpr int StartOfDay = int(21 * Hour + 10 * Minute + 30);
constexpr int64_t Start = Midnight + StartOfDay;

// Takes seconds and hands on milliseconds: 5 hours become 18,000,000.
RecPlan startedWithLimit(int64_t LimitAfterStart) {
  return RecPlan::started(Start, uint32_t(LimitAfterStart * 1000));
}

TEST(RecPlan, TheRecordStartPlansUntilTheLimit) {
  // The 999 ms show the rounding: Length and End use the whole 7200 seconds, while RecordableMs
  // keeps the full value.
  const RecPlan Plan = RecPlan::started(Start, 7'200'999);
  EXPECT_EQ(Plan.Length, 7200u);
  EXPECT_EQ(Plan.End, Start + 7200);
  EXPECT_EQ(Plan.Limit, Plan.End);
  EXPECT_EQ(Plan.RecordableMs, 7'200'999u);
  EXPECT_EQ(Plan.Mode, tvdeck::RecLenLimit);
  EXPECT_EQ(Plan.Step, 0);
}

// Step n stands for n + 1 half hours, so step 2 ends 5400 s after the start. A clock time not
// later than the start moves to the next day: 21:10 is second 76200, before 76230. Hours from 24
// on already reach into the next day and get no further day added.
TEST(RecPlan, TheEndTimeDialogsModes) {
  struct Case {
    const char *Name;
    int Mode, Step, H, M;
    int64_t End;
  } Cases[] = {
      {"steps", tvdeck::RecLenSteps, 2, 0, 0, Start + 3 * 1800},
      {"later the same day", tvdeck::RecLenClock, 0, 22, 5, Midnight + 22 * Hour + 5 * Minute},
      {"earlier: the next day", tvdeck::RecLenClock, 0, 20, 0, Midnight + Day + 20 * Hour},
      {"the start's minute: the next day", tvdeck::RecLenClock, 0, 21, 10, Midnight + Day + 21 * Hour + 10 * Minute},
      {"hour 25: 01:00 the next day", tvdeck::RecLenClock, 0, 25, 0, Midnight + Day + 1 * Hour},
      {"hour 24:30", tvdeck::RecLenClock, 0, 24, 30, Midnight + Day + 30 * Minute},
      {"until the limit", tvdeck::RecLenLimit, 0, 0, 0, Start + 5 * Hour},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new plan for each case, because applyEndDialog changes it.
    RecPlan Plan = startedWithLimit(5 * Hour);
    Plan.applyEndDialog(C.Mode, C.Step, C.H, C.M, StartOfDay);
    // Applying does not hold the end to the limit: 20:00 the next day lies far beyond the 5 hours
    // and is still taken. The limit is checked by refusalOf, which has to be asked first.
    EXPECT_EQ(Plan.End, C.End);
    EXPECT_EQ(Plan.Length, uint32_t(C.End - Start));
    EXPECT_EQ(Plan.RecordableMs, uint32_t(C.End - Start) * 1000);
    EXPECT_EQ(Plan.Mode, C.Mode);
    EXPECT_EQ(Plan.Limit, Start + 5 * Hour) << "the limit stays";
  }
}

// The dialog's own check before it closes, for a recording started at
// 22:10 that may run four hours (until 02:10).
TEST(RecPlan, TheEndTimeDialogsCheck) {
  constexpr int TenPast = int(22 * Hour + 10 * Minute);
  constexpr int64_t Began = Midnight + TenPast;
  // The times have two bases: Now counts from the start of the recording, End from the midnight
  // before it. A Refusal of 0 means the choice is accepted.
  struct Case {
    const char *Name;
    int Mode, Step, H, M;
    int64_t Now;     // after the start
    int64_t End;     // after the day's midnight
    unsigned Refusal;
  } Cases[] = {
      {"23:30 the same day", tvdeck::RecLenClock, 0, 23, 30, 60, 23 * Hour + 30 * Minute, 0},
      {"22:05 the next day: beyond the limit", tvdeck::RecLenClock, 0, 22, 5, 60, Day + 22 * Hour + 5 * Minute,
       tvdeck::IdsRecEndBeyondLimit},
      {"25:30 is 01:30 the next day", tvdeck::RecLenClock, 0, 25, 30, 60, Day + 1 * Hour + 30 * Minute, 0},
      {"a clock time already past", tvdeck::RecLenClock, 0, 22, 40, 45 * Minute, 22 * Hour + 40 * Minute,
       tvdeck::IdsRecEndClockPast},
      {"an hour", tvdeck::RecLenSteps, 1, 0, 0, 60, TenPast + Hour, 0},
      {"half an hour already past", tvdeck::RecLenSteps, 0, 0, 0, 31 * Minute, TenPast + 30 * Minute,
       tvdeck::IdsRecEndDurationPast},
      {"three hours", tvdeck::RecLenSteps, 5, 0, 0, 60, TenPast + 3 * Hour, 0},
      {"the limit, even when it has passed", tvdeck::RecLenLimit, 0, 0, 0, 5 * Hour, TenPast + 4 * Hour, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    const RecPlan Plan = RecPlan::started(Began, uint32_t(4 * Hour * 1000));
    // endFor gives the end even for a choice that refusalOf turns down. For 22:40 asked 45 minutes
    // in, the end is 22:40 while the time is already 22:55, hence the refusal.
    EXPECT_EQ(Plan.endFor(C.Mode, C.Step, C.H, C.M, TenPast), Midnight + C.End);
    EXPECT_EQ(Plan.refusalOf(C.Mode, C.Step, C.H, C.M, TenPast, Began + C.Now), C.Refusal);
  }
}

// A press picks the next half-hour step whose end is still ahead, or the limit when that step
// would go beyond it. At 2400 s the 1800 s end has passed, so step 1 gives 3600; with a limit of
// 3000 s the same press gives the limit. After the limit, the next press begins at the first step
// again.
TEST(RecPlan, TheLengthStep) {
  struct Press {
    int64_t After; // seconds since the start
    int Mode, Step;
    int64_t End; // after the start
  };
  struct Case {
    const char *Name;
    int64_t Limit; // after the start
    std::vector<Press> Presses;
  } Cases[] = {
      {"steps up to 3 h, then the limit, then steps again",
       5 * Hour,
       {{60, 0, 0, 1800},
        {61, 0, 1, 3600},
        {62, 0, 2, 5400},
        {63, 0, 3, 7200},
        {64, 0, 4, 9000},
        {65, 0, 5, 10800},
        {66, 2, 0, 5 * Hour},
        {67, 0, 0, 1800}}},
      {"40 minutes in: the 30-minute end has passed", 5 * Hour, {{40 * Minute, 0, 1, 3600}}},
      {"40 minutes in with the limit at 50: the limit", 50 * Minute, {{40 * Minute, 2, 0, 50 * Minute}}},
      {"a first step beyond the limit gives the limit", 20 * Minute, {{60, 2, 0, 20 * Minute}}},
      {"a step within the limit", 45 * Minute, {{60, 0, 0, 1800}, {61, 2, 0, 45 * Minute}}},
      {"late steps stop at the last", 5 * Hour, {{10000, 0, 5, 10800}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    RecPlan Plan = startedWithLimit(C.Limit);
    // One plan goes through all presses of a case, so each row starts from the state the row
    // before left.
    for (const Press &P : C.Presses) {
      SCOPED_TRACE(P.After);
      ASSERT_TRUE(Plan.pressLengthStep(Start + P.After));
      EXPECT_EQ(Plan.Mode, P.Mode);
      EXPECT_EQ(Plan.Step, P.Step);
      EXPECT_EQ(Plan.End, Start + P.End);
      EXPECT_EQ(Plan.Length, uint32_t(P.End));
      EXPECT_EQ(Plan.RecordableMs, uint32_t(P.End) * 1000);
    }
  }
}

TEST(RecPlan, TheLengthStepDoesNothingAfterThreeHours) {
  RecPlan Plan = startedWithLimit(5 * Hour);
  const RecPlan Before = Plan;
  // At 10801 s even the last step, 10800, has passed. The press returns false and leaves the plan
  // as it was, while a press at exactly 10800 is still accepted.
  EXPECT_FALSE(Plan.pressLengthStep(Start + 3 * Hour + 1));
  EXPECT_EQ(Plan.End, Before.End);
  EXPECT_EQ(Plan.Mode, Before.Mode);
  EXPECT_TRUE(Plan.pressLengthStep(Start + 3 * Hour));
}

// 0x19010102 and 0x9010102 differ only in the bit 0x10000000, and only the code without it shows a
// message. That bit does not silence every code: 0x19010101 has a message, and with 0x40 added it
// becomes the disk-full box.
TEST(RecEndNotice, EachCodeShowsItsMessage) {
  struct Case {
    uint32_t Code;
    RecEndNotice::Kind Shown;
    unsigned Id;
  } Cases[] = {
      {0, RecEndNotice::None, 0},
      {0x10000000, RecEndNotice::None, 0},
      {0x19010101, RecEndNotice::Message, 63516},
      {0x19010141, RecEndNotice::DiskFullBox, 62048},
      {0x19010102, RecEndNotice::None, 0},
      {0x9010101, RecEndNotice::Message, 63520},
      {0x9010102, RecEndNotice::Message, 63519},
      {0x9010181, RecEndNotice::Message, 63527},
      {0x9010182, RecEndNotice::Message, 63516},
      {0x9010100, RecEndNotice::Message, 63518},
      {0x9010248, RecEndNotice::Message, 63518},
      // The manager's "stream never started": a failure, though the normal-end bit is set.
      {0xFFFFFFFF, RecEndNotice::Message, 63518},
  };
  for (const Case &C : Cases) {
    const RecEndNotice N = tvdeck::recEndNotice(C.Code);
    EXPECT_EQ(N.Shown, C.Shown) << std::hex << C.Code;
    EXPECT_EQ(N.Id, C.Id) << std::hex << C.Code;
  }
}

} // namespace
