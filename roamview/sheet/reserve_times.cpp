/*
 * Keeps the start, stop and duration of a timer recording in step while the user edits separate
 * hour and minute fields. show() fills the fields from two times. After that, a start edit keeps
 * the duration and moves the stop, while a stop or date edit recomputes the duration. Both ways
 * end in updateDuration, which sets the length, its text and the OK flag. start() and stop() store
 * nothing: readTimes works them out from the date and the fields at each call.
 */
#include "roamview/sheet/reserve_times.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace roamview::sheet {

namespace {

constexpr int64_t EpochDifference100ns = 116444736000000000LL;

// The -1 of a time that cannot be placed becomes 0 here; a bare cast would turn it into
// 4294967295.
uint32_t clampToRecord(int64_t Seconds) {
  return uint32_t(std::clamp<int64_t>(Seconds, 0, std::numeric_limits<uint32_t>::max()));
}

// Whether an hour edit stepped across noon or midnight on the 12-hour
// clock: from 11 to 12 or back.
bool crossesTwelve(int Last, int Now) { return (Last == 11 && Now == 12) || (Last == 12 && Now == 11); }

} // namespace

schedwiz::WizTime localTimeOfSeconds(uint32_t Seconds) {
  // FILETIME counts 100 ns steps from 1601, so second 0 of 1970 becomes exactly
  // EpochDifference100ns.
  const uint64_t Ticks = uint64_t(Seconds) * 10000000ULL + uint64_t(EpochDifference100ns);
  FILETIME Utc{DWORD(Ticks), DWORD(Ticks >> 32)}, Local{};
  SYSTEMTIME T{};
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &T))
    return {};
  return schedwiz::WizTime{T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond};
}

int64_t secondsOfLocalTime(const schedwiz::WizTime &Local) { return schedwiz::epochSecondsOf(Local); }

ReserveTimes::ReserveTimes(LANGID Language, int PrevDuration, std::string MinutesFormat, std::string HoursFormat)
    : TwelveHour(Language == 0x0409), MinutesFormat(std::move(MinutesFormat)), HoursFormat(std::move(HoursFormat)),
      Duration(PrevDuration) {}

std::string ReserveTimes::startMeridiem() const { return TwelveHour ? (StartPm ? "PM" : "AM") : ""; }
std::string ReserveTimes::stopMeridiem() const { return TwelveHour ? (StopPm ? "PM" : "AM") : ""; }

int ReserveTimes::startHourOfDay() const {
  if (!TwelveHour)
    return StartHour;
  // The remainder turns 12 into 0 before the PM half is added: 12 AM gives 0, 12 PM gives 12 and 3
  // PM gives 15.
  return StartHour % 12 + (StartPm ? 12 : 0);
}

int ReserveTimes::stopHourOfDay() const {
  if (!TwelveHour)
    return StopHour;
  return StopHour % 12 + (StopPm ? 12 : 0);
}

void ReserveTimes::putStart(uint32_t Seconds) {
  const schedwiz::WizTime T = localTimeOfSeconds(Seconds);
  StartMinute = T.Minute;
  StartPm = T.Hour >= 12;
  StartHour = TwelveHour ? (T.Hour % 12 == 0 ? 12 : T.Hour % 12) : T.Hour;
  // The next hour edit is compared with this value, so it must follow the field whenever the field
  // is filled from a time.
  LastStartHour = StartHour;
}

// On the long clock this reads StartHour, so a new start must be put first. After a start at 23 a
// stop at 1:00 shows as 25; after a start at 0 it stays 1.
void ReserveTimes::putStop(uint32_t Seconds) {
  const schedwiz::WizTime T = localTimeOfSeconds(Seconds);
  StopMinute = T.Minute;
  StopPm = T.Hour >= 12;
  if (TwelveHour)
    StopHour = T.Hour % 12 == 0 ? 12 : T.Hour % 12;
  else
    // The next day's early hours follow a late start as 24-29.
    StopHour = T.Hour <= 5 && T.Hour < StartHour ? T.Hour + 24 : T.Hour;
  LastStopHour = StopHour;
}

void ReserveTimes::readTimes(int64_t &Start, int64_t &Stop) const {
  Start = secondsOfLocalTime({Date.Year, Date.Month, Date.Day, startHourOfDay(), StartMinute, 0});
  Stop = secondsOfLocalTime({Date.Year, Date.Month, Date.Day, stopHourOfDay(), StopMinute, 0});
  while (Stop < Start)
    Stop += schedwiz::SecondsPerDay;
}

uint32_t ReserveTimes::start() const {
  int64_t Start = 0, Stop = 0;
  readTimes(Start, Stop);
  return clampToRecord(Start);
}

uint32_t ReserveTimes::stop() const {
  int64_t Start = 0, Stop = 0;
  readTimes(Start, Stop);
  return clampToRecord(Stop);
}

void ReserveTimes::updateDuration() {
  int64_t Start = 0, Stop = 0;
  readTimes(Start, Stop);
  int64_t Minutes = (Stop - Start) / 60;
  // A start at 8:00 with a stop at 7:00 reads as 1380 minutes, so the stop field is moved to 20:00
  // and the duration becomes 720.
  if (Minutes > ReserveMaxMinutes) {
    putStop(clampToRecord(Start + int64_t(ReserveMaxMinutes) * 60));
    Minutes = ReserveMaxMinutes;
  }
  Duration = int(Minutes);
  OkEnabled = Duration >= ReserveMinMinutes;
  // MinutesFormat must take one int and HoursFormat two. With the default formats 45 gives "45
  // min" and 90 gives "1:30"; text beyond 63 characters is cut.
  char Text[64];
  if (Duration < 60)
    std::snprintf(Text, sizeof Text, MinutesFormat.c_str(), Duration);
  else
    std::snprintf(Text, sizeof Text, HoursFormat.c_str(), Duration / 60, Duration % 60);
  DurationText = Text;
}

// Duration still holds the length from before the start edit. With 9:00 to 10:00 shown, a start
// moved to 11:00 puts the stop at 12:00.
void ReserveTimes::keepDuration() {
  int64_t Start = 0, Stop = 0;
  readTimes(Start, Stop);
  putStop(clampToRecord(Start + int64_t(Duration) * 60));
  updateDuration();
}

void ReserveTimes::show(uint32_t Start, uint32_t Stop) {
  const schedwiz::WizTime Day = localTimeOfSeconds(Start);
  Date = schedwiz::WizTime{Day.Year, Day.Month, Day.Day, 0, 0, 0};
  putStart(Start);
  // The fields hold no day of their own: a stop a whole day after the start
  // would read back as the start itself. Cut the span before it is shown.
  if (Stop > Start && Stop - Start > uint32_t(ReserveMaxMinutes) * 60)
    Stop = Start + uint32_t(ReserveMaxMinutes) * 60;
  putStop(Stop);
  updateDuration();
}

void ReserveTimes::setDate(int Year, int Month, int Day) {
  Date = schedwiz::WizTime{Year, Month, Day, 0, 0, 0};
  updateDuration();
}

void ReserveTimes::startHourChanged(int Hour) {
  Hour = std::clamp(Hour, hourLow(), hourHigh());
  // A step from 11 AM to 12 gives 12 PM. A step from 12 to 1 keeps the flag, because 1 PM follows
  // 12 PM.
  if (TwelveHour && crossesTwelve(LastStartHour, Hour))
    StartPm = !StartPm;
  StartHour = LastStartHour = Hour;
  keepDuration();
}

void ReserveTimes::startMinuteChanged(int Minute) {
  StartMinute = std::clamp(Minute, 0, 59);
  keepDuration();
}

void ReserveTimes::stopHourChanged(int Hour) {
  Hour = std::clamp(Hour, hourLow(), hourHigh());
  if (TwelveHour && crossesTwelve(LastStopHour, Hour))
    StopPm = !StopPm;
  StopHour = LastStopHour = Hour;
  updateDuration();
}

void ReserveTimes::stopMinuteChanged(int Minute) {
  StopMinute = std::clamp(Minute, 0, 59);
  updateDuration();
}

} // namespace roamview::sheet
