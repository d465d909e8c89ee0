// The plan of a recording the viewer asked for: its start, planned end and
// the latest end the free space allows, how the user sets the end (steps of
// 30 minutes, a clock time, or the limit), and the message each recording
// end code shows. Plain arithmetic on seconds since 1970, so that the
// view's handlers only read the clock and apply the result.
#pragma once

#include <cstdint>

namespace tvdeck {

// How the planned end is chosen.
enum RecLenMode : int { RecLenSteps = 0, RecLenClock = 1, RecLenLimit = 2 };

struct RecPlan {
  int64_t Start = 0; // seconds since 1970
  int64_t End = 0;
  int64_t Limit = 0;
  uint32_t Length = 0;          // planned length, seconds
  uint32_t RecordableMs = 0;    // what the deck strip shows as the time left
  int Mode = RecLenLimit;
  int Step = 0;                 // 0 to 5: the end lies (Step + 1) x 30 minutes after the start

  static constexpr int LastStep = 5;
  static constexpr uint32_t StepSeconds = 1800;
  // The length step does nothing once the recording has run this long.
  static constexpr int64_t StepWindowSeconds = 10800;

  // The plan RecStart makes: recording until the limit, which is the
  // smaller of the recordable time and the component's maximum, in ms.
  static RecPlan started(int64_t Now, uint32_t AllowedMs);

  // The end time dialog's OK. Clock mode: Hour 0 to 47 and Minute of the
  // end; StartSecondOfDay is the start's local time of day in seconds. An
  // hour from 24 on lies on the next day; a time not later than the start's
  // hour and minute lies on the next day too.
  void applyEndDialog(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay);
  // The end that choice gives, as applyEndDialog plans it.
  int64_t endFor(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay) const;
  // The end time dialog's check of a choice at Now before it closes: the
  // message that refuses it (an end already past, or one after the limit),
  // 0 when the choice is taken.
  unsigned refusalOf(int NewMode, int NewStep, int Hour, int Minute, int StartSecondOfDay, int64_t Now) const;
  // One press of the length step at Now; false when the recording has run
  // too long for it (nothing changed).
  bool pressLengthStep(int64_t Now);

private:
  void planSteps();
  void planUntil(int64_t NewEnd);
};

// What a recording end code shows.
struct RecEndNotice {
  enum Kind { None, Message, DiskFullBox } Shown = None;
  unsigned Id = 0; // the message's text id (the box formats it with its own number)
};
RecEndNotice recEndNotice(uint32_t Code);

// The end time dialog's refusals.
inline constexpr unsigned IdsRecEndDurationPast = 62024;
inline constexpr unsigned IdsRecEndClockPast = 62025;
inline constexpr unsigned IdsRecEndBeyondLimit = 62031;
// 0 and codes with bit 0x10000000 end normally, except RecEndStartFailed.
bool isNormalRecEnd(uint32_t Code);

// The code the viewer gives a recording that ended without the manager's
// answer, and a refused request.
inline constexpr uint32_t RecEndNoAnswer = 0x9010100;
// The manager's code for a recording whose stream could not be started.
inline constexpr uint32_t RecEndStartFailed = 0xFFFFFFFF;

} // namespace tvdeck
