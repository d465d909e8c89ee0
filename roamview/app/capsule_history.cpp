/*
 * Edits the stored history as text, without parsing it into a list: the count character and the
 * final blank come off, the source's old entry is cut out or the oldest dropped, and the new entry
 * goes in front. Entries are found by their "<", so a source or stop text must not contain one.
 */
#include "roamview/app/capsule_history.h"

#include <cstdio>

namespace roamview {
namespace {

constexpr int MostEntries = 10;

int countOf(char Mark) {
  if (Mark == 'F')
    return MostEntries;
  return Mark >= '1' && Mark <= '9' ? Mark - '0' : 0;
}

char markOf(int Count) { return Count >= MostEntries ? 'F' : char('0' + Count); }

// The entry of Source: from its "<" up to the next entry's "<" or the end.
size_t entryEnd(const std::string &Entries, size_t Start) {
  const size_t Next = Entries.find('<', Start + 1);
  return Next == std::string::npos ? Entries.size() : Next;
}

} // namespace

std::string CapsuleHistoryAfter(const std::string &Stored, const std::string &Source, const std::string &StopText) {
  std::string Value = Stored;
  if (!Value.empty())
    Value.pop_back(); // the final blank
  int Count = Value.empty() ? 0 : countOf(Value[0]);
  std::string Entries = Value.empty() ? std::string() : Value.substr(1);
  const std::string Key = "<" + Source + ">";
  // From "2<a>x<b>y ", recording b with z gives "2<b>z<a>x ", and recording c gives "3<c>z<a>x<b>y
  // ". At ten entries the count stays and the last entry goes.
  if (const size_t At = Entries.find(Key); At != std::string::npos && !Value.empty()) {
    Entries.erase(At, entryEnd(Entries, At) - At);
  } else if (Count >= MostEntries) {
    if (const size_t Oldest = Entries.rfind('<'); Oldest != std::string::npos)
      Entries.erase(Oldest);
  } else {
    ++Count;
  }
  // A count character that is not understood reads as 0, yet the result holds at least the new
  // entry.
  if (Count == 0)
    Count = 1;
  return std::string(1, markOf(Count)) + Key + StopText + Entries + " ";
}

std::string StopPositionText(const std::tm &When, double Seconds, const std::string &DateFormat,
                             const std::string &PositionFormat) {
  char Date[128] = "";
  std::strftime(Date, sizeof Date, DateFormat.c_str(), &When);
  // The fraction is cut, not rounded: 3725.9 gives 1, 2 and 5.
  const long Whole = Seconds > 0 ? long(Seconds) : 0;
  char Position[64] = "";
  std::snprintf(Position, sizeof Position, PositionFormat.c_str(), int(Whole / 3600), int(Whole / 60 % 60),
                int(Whole % 60));
  return std::string(Date) + "\\" + Position;
}

} // namespace roamview
