// The time fields of the timer recording dialog, apart from its window: the
// date, the start and stop hours and minutes as the edits show them, the
// AM/PM texts, the duration and whether OK may be pressed.
//
// Clock convention: on a US English system (0x0409) the hours run 1-12 with
// "AM"/"PM" beside them (12 AM is midnight, 12 PM noon); on every other
// system they run 0-29, where 24-29 are the next day's early hours, and the
// AM/PM texts are empty. A stop earlier than the start is the next day's.
// A recording lasts at most 720 minutes; OK needs at least 3.
#pragma once

#include "schedwiz/wiz_time.h"

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>

namespace roamview::sheet {

inline constexpr int ReserveMaxMinutes = 720;
inline constexpr int ReserveMinMinutes = 3;

// Local calendar time of seconds since 1970 (UTC), and back (-1 when the
// platform cannot place it).
schedwiz::WizTime localTimeOfSeconds(uint32_t Seconds);
int64_t secondsOfLocalTime(const schedwiz::WizTime &Local);

class ReserveTimes {
public:
  // The texts of the duration display: below an hour, and from an hour on.
  explicit ReserveTimes(LANGID Language, int PrevDuration = 60, std::string MinutesFormat = "%d min",
                        std::string HoursFormat = "%d:%02d");

  bool twelveHour() const { return TwelveHour; }
  int hourLow() const { return TwelveHour ? 1 : 0; }
  int hourHigh() const { return TwelveHour ? 12 : 29; }

  // Shows Start and Stop: the date is the start's, the fields as the clock
  // convention writes them; a duration above 720 minutes is cut.
  void show(uint32_t Start, uint32_t Stop);
  // The date picker's date.
  void setDate(int Year, int Month, int Day);

  // The edits' change handlers, with the value the edit now holds.
  void startHourChanged(int Hour);
  void startMinuteChanged(int Minute);
  void stopHourChanged(int Hour);
  void stopMinuteChanged(int Minute);

  int startHour() const { return StartHour; }
  int startMinute() const { return StartMinute; }
  int stopHour() const { return StopHour; }
  int stopMinute() const { return StopMinute; }
  // "AM", "PM" or empty.
  std::string startMeridiem() const;
  std::string stopMeridiem() const;

  // The times the fields give (ReadTimes): seconds since 1970.
  uint32_t start() const;
  uint32_t stop() const;
  int duration() const { return Duration; }
  bool okEnabled() const { return OkEnabled; }
  const std::string &durationText() const { return DurationText; }

private:
  // The hour of the day (0-29 on the long clock) the start fields give.
  int startHourOfDay() const;
  int stopHourOfDay() const;
  // Hour 0-23 of a time into a field and its AM/PM flag.
  void putStop(uint32_t Seconds);
  void putStart(uint32_t Seconds);
  void readTimes(int64_t &Start, int64_t &Stop) const;
  void updateDuration();
  void keepDuration();

  bool TwelveHour;
  std::string MinutesFormat, HoursFormat;
  schedwiz::WizTime Date;
  int StartHour = 0, StartMinute = 0, StopHour = 0, StopMinute = 0;
  bool StartPm = false, StopPm = false;
  int LastStartHour = 0, LastStopHour = 0;
  int Duration;
  bool OkEnabled = false;
  std::string DurationText;
};

} // namespace roamview::sheet
