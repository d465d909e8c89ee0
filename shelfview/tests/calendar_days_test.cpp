// Which capsules a calendar day lists, against the real database: the
// record date, and a timer recording's weekdays from its first day on.
#include "library_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace shelfview::test {
namespace {

class CalendarDaysTest : public LibraryMachine {
protected:
  std::vector<uint32_t> capsulesOf(int Year, int Month, int Day) {
    std::vector<uint32_t> Ids(size_t(Api->CountCapsulesOfDay(Year, Month, Day)));
    Api->GetCapsulesOfDay(Year, Month, Day, Ids.data());
    return Ids;
  }
};

// Database day bits: bit 0 Sunday to bit 6 Saturday.
TEST_F(CalendarDaysTest, RecordDatesAndReservationWeekdaysAcrossAMonthEnd) {
  setClock(localTime(2030, 5, 28, 9)); // a Tuesday
  const DWORD Plain = makeTape("Plain");
  const DWORD Daily = makeTape("Daily");
  const DWORD Weekend = makeTape("Weekend");
  const DWORD Once = makeTape("Once");
  makeReservation(Daily, localTime(2030, 5, 28, 20), localTime(2030, 5, 28, 21), 2, 0x7F);
  makeReservation(Weekend, localTime(2030, 6, 1, 20), localTime(2030, 6, 1, 21), 2, 0x41);
  makeReservation(Once, localTime(2030, 5, 30, 20), localTime(2030, 5, 30, 21), 0, 0);
  setClock(localTime(2030, 5, 29, 9));
  const DWORD Later = makeTape("Later");
  Api->RebuildIndex();

  struct Case {
    int Month, Day;
    std::vector<uint32_t> Ids;
  };
  // A timer recording's capsule takes its start as record date.
  const Case Cases[] = {
      {5, 26, {}}, // a Sunday before the weekend recording's first day
      {5, 27, {}},
      {5, 28, {Plain, Daily}},
      {5, 29, {Daily, Later}},
      {5, 30, {Daily, Once}}, // a single recording: its own day only
      {5, 31, {Daily}},
      {6, 1, {Daily, Weekend}}, // Saturday
      {6, 2, {Daily, Weekend}}, // Sunday, in the next month
      {6, 3, {Daily}},
      {6, 6, {Daily}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(capsulesOf(2030, C.Month, C.Day), C.Ids) << C.Month << "-" << C.Day;
}

} // namespace
} // namespace shelfview::test
