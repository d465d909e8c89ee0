/*
 * Decides whether two recording windows clash: the pair is put in order by kind of repetition and
 * handed to the rule for that combination. Repeating windows are brought to a common date and
 * compared by time of day, and weekly ones must also share a weekday bit. When just one of the two
 * crosses midnight it is split into an evening and a morning part, the morning of a weekly one
 * counting for the following weekday. No state is kept, and windows are shifted or split as
 * copies.
 */
#include "schedwiz/conflict_rules.h"

#include "schedwiz/wiz_time.h"

#include <utility>

namespace schedwiz {

namespace {

// Rounds down for negative values too, where plain division would round towards zero: -1 belongs
// to day -1, not day 0.
int64_t dayOf(int64_t Civil) { return Civil >= 0 ? Civil / SecondsPerDay : -((-Civil + SecondsPerDay - 1) / SecondsPerDay); }
int64_t nextMidnight(int64_t Civil) { return (dayOf(Civil) + 1) * SecondsPerDay; }

RecWindow evening(const RecWindow &W) {
  RecWindow E = W;
  E.End = nextMidnight(W.Start);
  return E;
}

RecWindow morning(const RecWindow &W) {
  RecWindow M = W;
  M.Start = nextMidnight(W.Start);
  M.End = W.End;
  return M;
}

// A non-crossing A against the two parts of a crossing B.
bool splitTest(const RecWindow &A, const RecWindow &B) {
  return SameDayOverlap(A, evening(B)) || SameDayOverlap(A, morning(B));
}

// Daily against daily or weekly, and once against daily after its first condition.
bool dailyRule(const RecWindow &A, const RecWindow &B) {
  const bool CrossA = CrossesMidnight(A), CrossB = CrossesMidnight(B);
  if (CrossA == CrossB)
    return SameDayOverlap(A, B);
  return CrossB ? splitTest(A, B) : splitTest(B, A);
}

bool onceWeekly(const RecWindow &O, const RecWindow &W) {
  if (!(W.Start < O.End))
    return false;
  const bool CrossO = CrossesMidnight(O), CrossW = CrossesMidnight(W);
  if (CrossO == CrossW)
    return (WeekdayBit(O.Start) & W.Mask) && SameDayOverlap(O, W);
  if (CrossO)
    return ((WeekdayBit(O.Start) & W.Mask) && SameDayOverlap(evening(O), W)) ||
           ((WeekdayBit(O.End) & W.Mask) && SameDayOverlap(morning(O), W));
  // Weekly Monday 23:00 to 01:00 against once Tuesday 00:30 to 01:30: the morning part runs on
  // Tuesday, so the mask 1 becomes 2 and meets the Tuesday bit.
  return ((WeekdayBit(O.Start) & W.Mask) && SameDayOverlap(O, evening(W))) ||
         ((WeekdayBit(O.End) & NextDay(W.Mask)) && SameDayOverlap(O, morning(W)));
}

bool weeklyWeekly(const RecWindow &A, const RecWindow &B) {
  const bool CrossA = CrossesMidnight(A), CrossB = CrossesMidnight(B);
  if (CrossA == CrossB)
    return (A.Mask & B.Mask) && SameDayOverlap(A, B);
  const RecWindow &X = CrossA ? A : B; // the crossing one
  const RecWindow &Y = CrossA ? B : A;
  return ((X.Mask & Y.Mask) && SameDayOverlap(Y, evening(X))) ||
         ((NextDay(X.Mask) & Y.Mask) && SameDayOverlap(Y, morning(X)));
}

} // namespace

uint32_t WeekdayBit(int64_t Civil) {
  const int Weekday = weekdayOf(fromCivil(Civil));
  return Weekday == 0 ? 64u : 1u << (Weekday - 1);
}

// Sunday wraps round to Monday: 65 (Sunday and Monday) becomes 3 (Monday and Tuesday).
uint32_t NextDay(uint32_t Mask) { return ((Mask << 1) & 0x7F) | ((Mask >> 6) & 1); }

// Windows that just touch, such as 20:00 to 21:00 and 21:00 to 22:00, do not overlap.
bool Overlap(const RecWindow &A, const RecWindow &B) {
  return (B.Start <= A.Start && A.Start < B.End) || (B.Start >= A.Start && B.End <= A.End) ||
         (B.Start > A.Start && B.Start < A.End && B.End >= A.End);
}

// A window that starts or ends exactly at midnight does not count as crossing, so 22:00 to 00:00
// is compared whole.
bool CrossesMidnight(const RecWindow &W) {
  return dayOf(W.Start) != dayOf(W.End) && W.Start % SecondsPerDay != 0 && W.End % SecondsPerDay != 0;
}

bool SameDayOverlap(const RecWindow &A, const RecWindow &B) {
  RecWindow Moved = B;
  const int64_t Shift = (dayOf(A.Start) - dayOf(B.Start)) * SecondsPerDay;
  Moved.Start += Shift;
  Moved.End += Shift;
  return Overlap(A, Moved);
}

bool WindowsConflict(const RecWindow &N, const RecWindow &S) {
  auto rank = [](uint32_t Repeat) { return Repeat == 0 ? 0 : Repeat == 2 ? 1 : 2; }; // once, weekly, daily
  // The rules are symmetric: order the pair once, weekly, daily.
  const RecWindow *A = &N, *B = &S;
  if (rank(A->Repeat) > rank(B->Repeat))
    std::swap(A, B);
  // Three times the first rank plus the second gives each ordered pair its own number; weekly with
  // daily is 5 and daily with daily 8, both left to the default.
  const int Pair = rank(A->Repeat) * 3 + rank(B->Repeat);
  switch (Pair) {
  case 0: // once, once
    return Overlap(*A, *B);
  case 1: // once, weekly
    return onceWeekly(*A, *B);
  case 2: // once, daily
    return B->Start < A->End && dailyRule(*A, *B);
  case 4: // weekly, weekly
    return weeklyWeekly(*A, *B);
  default: // daily with weekly or daily: the weekly mask is not consulted
    return dailyRule(*A, *B);
  }
}

} // namespace schedwiz
