// The timer recording dialog's time fields on each system the clock
// convention tells apart (chosen through the machine root's language):
// how a time is shown and read back, the next day's early hours, the
// AM/PM flip at twelve, the kept duration, the 720-minute cut and OK.
#include "roamview/sheet/reserve_times.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview::sheet {
namespace {

uint32_t localAt(int Day, int Hour, int Minute) {
  return uint32_t(secondsOfLocalTime(schedwiz::WizTime{2026, 12, Day, Hour, Minute, 0}));
}

class ReserveTimesTest : public ::testing::Test {
protected:
  // The language the dialog asks the platform for, set per machine root.
  LANGID systemLanguage(LANGID Language) {
    EXPECT_TRUE(tavisk::kernel::setMachineLanguage(Language));
    return GetSystemDefaultLangID();
  }
  tavisk::kernel::test::TempRoot Root;
};

TEST_F(ReserveTimesTest, EachSystemShowsAndReadsTheTimesItsOwnWay) {
  struct Case {
    LANGID Language;
    int StartHour, StopHour;           // the fields after showing Start and Stop
    const char *StartMark, *StopMark;  // AM/PM texts
  };
  const struct {
    const char *Name;
    uint32_t Start, Stop;
    Case Systems[3];
  } Cases[] = {
      {"noon to one", localAt(18, 12, 0), localAt(18, 13, 0),
       {{0x0409, 12, 1, "PM", "PM"}, {0x0411, 12, 13, "", ""}, {0x0809, 12, 13, "", ""}}},
      {"midnight to one", localAt(18, 0, 0), localAt(18, 1, 0),
       {{0x0409, 12, 1, "AM", "AM"}, {0x0411, 0, 1, "", ""}, {0x0809, 0, 1, "", ""}}},
      {"past midnight", localAt(18, 23, 30), localAt(19, 0, 30),
       {{0x0409, 11, 12, "PM", "AM"}, {0x0411, 23, 24, "", ""}, {0x0809, 23, 24, "", ""}}},
      {"eleven to noon", localAt(18, 11, 0), localAt(18, 12, 0),
       {{0x0409, 11, 12, "AM", "PM"}, {0x0411, 11, 12, "", ""}, {0x0809, 11, 12, "", ""}}},
  };
  for (const auto &C : Cases)
    for (const Case &S : C.Systems) {
      ReserveTimes Times(systemLanguage(S.Language));
      EXPECT_EQ(Times.twelveHour(), S.Language == 0x0409);
      EXPECT_EQ(Times.hourHigh(), S.Language == 0x0409 ? 12 : 29);
      Times.show(C.Start, C.Stop);
      SCOPED_TRACE(std::string(C.Name) + " on " + std::to_string(S.Language));
      EXPECT_EQ(Times.startHour(), S.StartHour);
      EXPECT_EQ(Times.stopHour(), S.StopHour);
      EXPECT_EQ(Times.startMeridiem(), S.StartMark);
      EXPECT_EQ(Times.stopMeridiem(), S.StopMark);
      // Read back as shown.
      EXPECT_EQ(Times.start(), C.Start);
      EXPECT_EQ(Times.stop(), C.Stop);
      EXPECT_EQ(Times.duration(), int(C.Stop - C.Start) / 60);
    }
}

TEST_F(ReserveTimesTest, TheLongClocksLateHoursAreTheNextDay) {
  for (LANGID Language : {LANGID(0x0411), LANGID(0x0809)}) {
    ReserveTimes Times(systemLanguage(Language));
    Times.show(localAt(18, 20, 0), localAt(18, 21, 0));
    Times.startHourChanged(25);
    EXPECT_EQ(Times.start(), localAt(19, 1, 0));
    EXPECT_EQ(Times.stop(), localAt(19, 2, 0)) << "the duration is kept";
    EXPECT_EQ(Times.stopHour(), 26);
    Times.stopHourChanged(31);
    EXPECT_EQ(Times.stopHour(), 29) << "set back to 29";
    EXPECT_EQ(Times.stop(), localAt(19, 5, 0));
  }
}

TEST_F(ReserveTimesTest, StepsAcrossTwelveFlipAmAndPm) {
  ReserveTimes Times(systemLanguage(0x0409));
  Times.show(localAt(18, 11, 0), localAt(18, 11, 30));
  Times.startHourChanged(12); // 11 AM up to 12: noon
  EXPECT_EQ(Times.startMeridiem(), "PM");
  EXPECT_EQ(Times.start(), localAt(18, 12, 0));
  EXPECT_EQ(Times.stop(), localAt(18, 12, 30));
  EXPECT_EQ(Times.stopMeridiem(), "PM");
  Times.startHourChanged(1); // the up-down wraps: 1 PM, no flip
  EXPECT_EQ(Times.start(), localAt(18, 13, 0));
  Times.startHourChanged(12);
  Times.startHourChanged(11); // back down across twelve: 11 AM
  EXPECT_EQ(Times.startMeridiem(), "AM");
  EXPECT_EQ(Times.start(), localAt(18, 11, 0));
  Times.stopHourChanged(12); // the stop's own flip: 12:30 PM
  EXPECT_EQ(Times.stop(), localAt(18, 12, 30));
}

TEST_F(ReserveTimesTest, OkNeedsThreeMinutesAndTheDurationIsCutAt720) {
  for (LANGID Language : {LANGID(0x0409), LANGID(0x0411), LANGID(0x0809)}) {
    SCOPED_TRACE(Language);
    ReserveTimes Times(systemLanguage(Language));
    Times.show(localAt(18, 10, 4), localAt(18, 10, 7));
    EXPECT_TRUE(Times.okEnabled());
    EXPECT_EQ(Times.durationText(), "3 min");
    Times.stopMinuteChanged(6);
    EXPECT_FALSE(Times.okEnabled()) << "2 minutes";
    Times.stopMinuteChanged(4);
    EXPECT_FALSE(Times.okEnabled()) << "0 minutes";
    Times.stopMinuteChanged(7);
    EXPECT_TRUE(Times.okEnabled());
    // A change of the start moves the stop with it; a change of the stop does not.
    Times.startMinuteChanged(30);
    EXPECT_EQ(Times.stop(), localAt(18, 10, 33));
    EXPECT_EQ(Times.duration(), 3);

    Times.show(localAt(18, 9, 0), localAt(18, 22, 0)); // 780 minutes
    EXPECT_EQ(Times.duration(), 720);
    EXPECT_EQ(Times.stop(), localAt(18, 21, 0));
    EXPECT_EQ(Times.durationText(), "12:00");
    EXPECT_TRUE(Times.okEnabled());
    Times.stopMinuteChanged(75); // 21:59 is past the limit: back to 21:00
    EXPECT_EQ(Times.stopMinute(), 0);
    Times.show(localAt(18, 9, 0), localAt(19, 9, 0)); // a whole day: not read back as no time at all
    EXPECT_EQ(Times.duration(), 720);
    EXPECT_EQ(Times.stop(), localAt(18, 21, 0));
    Times.show(localAt(18, 9, 0), localAt(18, 20, 0));
    Times.stopMinuteChanged(75);
    EXPECT_EQ(Times.stopMinute(), 59);
    EXPECT_EQ(Times.durationText(), "11:59");
  }
}

} // namespace
} // namespace roamview::sheet
