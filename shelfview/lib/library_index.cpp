/*
 * Works out a capsule's state word from its database record, sorts such words into kinds and
 * converts dates. stateWordOf() first sets bits from single fields, then lets Status clear some
 * and add its own. The three kind tests compare the whole word, so a combination they do not list
 * has no kind.
 */
#include "shelfview/lib/library_index.h"

#include "platform/kernel/filetime.h"
#include "platform/kernel/kernel.h"

namespace shelfview {

uint32_t stateWordOf(const TapeInfo &Info) {
  uint32_t State = 0;
  if (Info.Type == 0)
    State |= StateMovie;
  if (Info.PlayCounter > 0)
    State |= StatePlayed;
  if (Info.IsNeverRead)
    State |= StateNeverRead;
  if (Info.WriteProtected)
    State |= StateProtected;
  if (Info.DeleteDate.Year > 0)
    State |= StateDeleteDate;
  switch (Info.Status) {
  case TapeStatusRecording:
    State = (State & ~0x0102u) | StateRecording;
    break;
  case TapeStatusMovieDeleted:
    State = (State & ~uint32_t(StateNeverRead)) | StateNoMovieData;
    break;
  case TapeStatusFailed:
    // A failed capsule loses the played, never-read, protected and delete-date bits: 0x0210
    // becomes 0x8000, which isListState() accepts.
    State = (State & ~0x0710u) | StateFailed;
    break;
  default:
    break;
  }
  return State;
}

bool isListState(uint32_t State) {
  switch (State) {
  case 0x0000: case 0x0010: case 0x0100: case 0x0200: case 0x0210: case 0x0300: case 0x8000:
    return true;
  default:
    return false;
  }
}

bool isWaitingState(uint32_t State) { return State == 0x0003 || State == 0x0403 || State == 0x8003; }

bool isNoMovieState(uint32_t State) { return State == 0x0005 || State == 0x0405 || State == 0x8005; }

int64_t fileTimeOf(const IndexDate &Date) {
  SYSTEMTIME Time{};
  Time.wYear = Date.Year;
  Time.wMonth = Date.Month;
  Time.wDay = Date.Day;
  Time.wHour = Date.Hour;
  Time.wMinute = Date.Minute;
  Time.wSecond = Date.Second;
  Time.wMilliseconds = Date.Millisecond;
  FILETIME F{};
  if (!SystemTimeToFileTime(&Time, &F))
    return 0;
  return tavisk::kernel::fileTimeValue(F);
}

// File times count steps of 100 nanoseconds, 10000 to a millisecond: one second is 10000000 steps
// and gives 1000. A date that does not convert gives 0.
uint64_t fileTimeMs(const IndexDate &Date) { return uint64_t(fileTimeOf(Date)) / 10000; }

IndexDate indexDateOf(const KavoDateParts &Parts) {
  IndexDate Date;
  Date.Year = Parts.Year;
  Date.Month = Parts.Month;
  Date.Day = Parts.Day;
  Date.Hour = Parts.Hour;
  Date.Minute = Parts.Minute;
  Date.Second = Parts.Second;
  Date.Millisecond = Parts.Fraction;
  return Date;
}

} // namespace shelfview
