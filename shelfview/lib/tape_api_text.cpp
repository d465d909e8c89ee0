// Texts and queries of one capsule or cabinet, and the two renames.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

namespace shelfview {

namespace {

// Characters after which the grouped field takes a comma, counted in the
// text as it grows.
constexpr size_t GroupCommas[] = {3, 7, 11, 15, 19};

// Set is a set of single characters, not a prefix. A text made up wholly of them becomes empty.
std::string trimLeading(const std::string &Text, const char *Set) {
  const size_t First = Text.find_first_not_of(Set);
  return First == std::string::npos ? std::string() : Text.substr(First);
}

} // namespace

std::string CTapeApi::FormatSize(uint64_t Bytes, bool Grouping) {
  if (Grouping) {
    std::string Field = resFormat(ids::SizeGrouped, {Bytes});
    // Each comma shifts the rest by one, so the positions lie 4 apart for groups of 3 digits. They
    // count from the left and therefore rely on leading padding: the 18 digits 000000000001234567
    // become 000,000,000,001,234,567.
    for (size_t At : GroupCommas)
      if (At <= Field.size())
        Field = Field.substr(0, At) + ',' + Field.substr(At);
    // Padding and the commas within it go together, which leaves 1,234,567 in that example.
    return trimLeading(Field, ",0 ");
  }
  if (Bytes < 1024)
    return resFormat(ids::SizeBytes, {Bytes});
  // The largest unit the size holds more than one of; 1 KiB itself counts
  // as one kilobyte, not as none.
  int Shift = 10;
  UINT Picture = ids::SizeKilo;
  // The comparisons are strict: 1048576 bytes are still 1024 kilobytes, and one byte more makes it
  // 1 megabyte. The units must be tested from the largest down, or every big size would stop at
  // megabytes.
  if (Bytes > (uint64_t(1) << 40)) {
    Shift = 40;
    Picture = ids::SizeTera;
  } else if (Bytes > (uint64_t(1) << 30)) {
    Shift = 30;
    Picture = ids::SizeGiga;
  } else if (Bytes > (uint64_t(1) << 20)) {
    Shift = 20;
    Picture = ids::SizeMega;
  }
  // For 1536 bytes Whole is 1, Rest is 512 and the hundredths are 51200 >> 10 = 50. Fractions are
  // cut, not rounded: 2047 bytes give 1 and 99.
  const uint64_t Whole = Bytes >> Shift;
  const uint64_t Rest = Bytes - (Whole << Shift);
  // The remainder is below 2^40, so times 100 it stays well inside 64 bits.
  const uint64_t Hundredths = (Rest * 100) >> Shift;
  return resFormat(Picture, {Whole, Hundredths});
}

// Parts of a second are dropped, and hours do not wrap into days: 90061000 ms give 25 hours, 1
// minute and 1 second.
std::string CTapeApi::FormatLength(uint64_t Milliseconds, bool LongForm) {
  const uint64_t Seconds = Milliseconds / 1000;
  return resFormat(LongForm ? ids::LengthLong : ids::LengthShort,
                   {Seconds / 3600, (Seconds % 3600) / 60, Seconds % 60});
}

// A closed library and an unknown ID both give an empty text, so the error paths can pass the
// result on without a test. Most text getters below follow the same pattern.
std::string CTapeApi::GetCapsuleName(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? Entry->Name : std::string();
}

std::string CTapeApi::GetSourceText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? Entry->Caption : std::string();
}

std::string CTapeApi::GetCabinetName(DWORD IdOrPosition, bool ByPosition) const {
  if (!m_bOpen)
    return {};
  // The cast to int turns very large numbers negative, so the two comparisons keep the index
  // within the loaded cabinets.
  if (ByPosition)
    return int(IdOrPosition) >= 0 && int(IdOrPosition) < m_nCabinets ? Cabinets[IdOrPosition].Name : std::string();
  CabinetEntry Cabinet;
  return FindCabinet(IdOrPosition, Cabinet) >= 0 ? Cabinet.Name : std::string();
}

std::string CTapeApi::GetCabinetNameOfCapsule(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? GetCabinetName(Entry->CabinetID, false) : std::string();
}

// Unlike the text getters this does not test m_bOpen. The return value and Out carry the same
// time, 0 for an unknown capsule.
int64_t CTapeApi::GetRecordDate(DWORD TapeID, int64_t *Out) const {
  if (Out)
    *Out = 0;
  const TapeEntry *Entry = EntryOf(TapeID);
  const int64_t Time = Entry ? fileTimeOf(Entry->RecordDate) : 0;
  if (Out)
    *Out = Time;
  return Time;
}

std::string CTapeApi::GetRecordDateText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? dateText(Entry->RecordDate, ids::DatePicture2, ids::TimePicture2) : std::string();
}

std::string CTapeApi::GetRecordDateListText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? dateText(Entry->RecordDate, ids::DatePicture, ids::TimePicture) : std::string();
}

// The day comes from SetCalendarDay and the time of day from the record date: a timer at 20:00
// with 14 June chosen reads 14 June, 20:00. Without repeat days or a chosen day the text is empty.
std::string CTapeApi::GetOccurrenceDateText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  if (!Entry || Entry->DayField == 0 || Entry->OccurrenceDay == 0)
    return {};
  IndexDate Date = Entry->RecordDate;
  Date.Year = Entry->OccurrenceYear;
  Date.Month = Entry->OccurrenceMonth;
  Date.Day = Entry->OccurrenceDay;
  return dateText(Date, ids::DatePicture, ids::TimePicture);
}

// Day 0 clears the choice, whatever Year and Month say. The choice lives in the index entry only
// and is not written to the database.
void CTapeApi::SetCalendarDay(DWORD TapeID, int Year, int Month, int Day) {
  TapeEntry *Entry = EntryOf(TapeID);
  if (!Entry)
    return;
  const bool Set = Day != 0;
  Entry->OccurrenceYear = Set ? uint16_t(Year) : 0;
  Entry->OccurrenceMonth = Set ? uint8_t(Month) : 0;
  Entry->OccurrenceDay = Set ? uint8_t(Day) : 0;
}

// Length is held in milliseconds. Seconds is written even when the library is closed or the ID
// unknown, and is then 0.
std::string CTapeApi::GetLengthText(DWORD TapeID, DWORD *Seconds, bool LongForm) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  if (Seconds)
    *Seconds = Entry ? Entry->Length / 1000 : 0;
  return Entry ? FormatLength(Entry->Length, LongForm) : std::string();
}

uint64_t CTapeApi::GetTapeSize(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry ? Entry->Size : 0;
}

std::string CTapeApi::GetSizeText(DWORD TapeID, bool Grouping) const {
  LARGE_INTEGER Start, Now, Frequency;
  QueryPerformanceCounter(&Start);
  std::string Text = FormatSize(GetTapeSize(TapeID), Grouping);
  QueryPerformanceCounter(&Now);
  QueryPerformanceFrequency(&Frequency);
  // Multiplying before dividing keeps the microseconds: 150000 ticks at 10000000 a second are
  // 15000, which is above the 10 ms limit and gets traced.
  const int64_t Micro = Frequency.QuadPart > 0 ? (Now.QuadPart - Start.QuadPart) * 1000000 / Frequency.QuadPart : 0;
  if (Micro > 10000)
    TraceLine(formatText("%s : %d", {"GetSizeStr", Micro}));
  return Text;
}

int64_t CTapeApi::GetDeleteDate(DWORD TapeID, int64_t *Out) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  const int64_t Time = Entry ? Entry->DeleteTime : 0;
  if (Out)
    *Out = Time;
  return Time;
}

std::string CTapeApi::GetDeleteDateText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  if (!Entry)
    return {};
  // A capsule without a delete date has a text of its own, so it can be told from an unknown
  // capsule, whose text is empty.
  if (Entry->DeleteTime == 0)
    return resText(ids::NoDeleteDate);
  return fileTimeText(Entry->DeleteTime, ids::DatePicture, 0);
}

// The entry is not used for this date; each call reads it from the database. The text has to be
// built before Info is released.
std::string CTapeApi::GetLastModifiedText(DWORD TapeID) {
  if (!m_bOpen)
    return {};
  TapeInfo *Info = nullptr;
  const DWORD Result = Db.GetTapeInfoLight(m_hWnd, TapeID, &Info);
  if (Result != 0 || !Info) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return {};
  }
  std::string Text = dateText(indexDateOf(Info->LastModifiedDate), ids::DatePicture2, ids::TimePicture2);
  Db.FreeTape(m_hWnd, Info);
  return Text;
}

int64_t CTapeApi::GetLastPlayedDate(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry ? Entry->LastPlayedTime : 0;
}

// A time of 0 covers a closed library, an unknown capsule and one with no play time; all of them
// show nothing.
std::string CTapeApi::GetLastPlayedListText(DWORD TapeID) const {
  const int64_t Time = m_bOpen ? GetLastPlayedDate(TapeID) : 0;
  return Time > 0 ? fileTimeText(Time, ids::PlayedDatePicture, ids::TimePicture) : std::string();
}

std::string CTapeApi::GetLastPlayedText(DWORD TapeID) const {
  const int64_t Time = m_bOpen ? GetLastPlayedDate(TapeID) : 0;
  return Time > 0 ? fileTimeText(Time, ids::DatePicture2, ids::TimePicture2) : std::string();
}

std::string CTapeApi::GetPlayDateText(DWORD TapeID) const {
  const int64_t Time = m_bOpen ? GetLastPlayedDate(TapeID) : 0;
  return Time > 0 ? fileTimeText(Time, ids::PlayedDatePicture, 0) : std::string();
}

// A failed read returns 0 after showing the error, so the value alone does not tell a failure from
// a stored point of 0.
DWORD CTapeApi::GetLastPlayedPoint(DWORD TapeID) {
  if (!m_bOpen)
    return 0;
  TapeInfo *Info = nullptr;
  const DWORD Result = Db.GetTapeInfoLight(m_hWnd, TapeID, &Info);
  if (Result != 0 || !Info) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return 0;
  }
  const DWORD Point = Info->LastPlayedPoint;
  Db.FreeTape(m_hWnd, Info);
  return Point;
}

int CTapeApi::GetMarkvisCode(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  return Entry ? Entry->MarkvisCode : -1;
}

// -1 means no code, the value ClearMarkvisCode stores. Other codes are padded to 8 digits: 1234
// becomes 00001234.
std::string CTapeApi::GetMarkvisText(DWORD TapeID) const {
  const int Code = GetMarkvisCode(TapeID);
  return Code == -1 ? std::string() : formatText("%08d", {Code});
}

// Several flags can be set at once and the first test that holds names the kind, so the order
// matters. Recording with played must come before either flag alone, or the combined text would
// never be reached.
UINT CTapeApi::KindTextId(uint32_t S) {
  if (S & StateFailed)
    return ids::StateFailed;
  if (S & StateNoMovieData)
    return ids::StateRecorded;
  // GetCapsuleState removes this flag from a waiting capsule; otherwise such a capsule would be
  // called not played here and never get as far as the occurrence text.
  if (S & StateNeverRead)
    return ids::StateNotPlayed;
  if ((S & StateRecording) && (S & StatePlayed))
    return ids::StateRecordingPlayed;
  if (S & StatePlayed)
    return ids::StatePlayed;
  if (S & StateRecording)
    return ids::StateRecording;
  if (S & StateOccurrence)
    return ids::StateOccurrence;
  return ids::StateRecorded;
}

std::string CTapeApi::GetKindText(DWORD TapeID) const { return resText(KindTextId(GetCapsuleState(TapeID))); }

// The second parameter is ignored. A list capsule has no caption, and neither has a quality the
// table rejects with a negative result.
std::string CTapeApi::GetQualityCaption(DWORD TapeID, int) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  if (!Entry || IsListCapsule(TapeID))
    return {};
  char Caption[1024] = "";
  if (QualtabGetCaptionFromTQ(Caption, int(Entry->Quality)) < 0)
    return {};
  return Caption;
}

// A capsule with a password gives an empty memo without a database read, which also keeps it out
// of memo searches. Failures are silent, since MatchesText may call this for every capsule in
// turn.
std::string CTapeApi::GetTapeMemo(DWORD TapeID) {
  if (!m_bOpen || HasPassword(TapeID))
    return {};
  TapeInfo *Info = nullptr;
  if (Db.GetTapeInfo(m_hWnd, TapeID, &Info) != 0 || !Info)
    return {};
  std::string Memo = Info->Memo ? Info->Memo : "";
  Db.FreeTape(m_hWnd, Info);
  return Memo;
}

int CTapeApi::IsProtected(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry && Entry->WriteProtected ? 1 : 0;
}

std::string CTapeApi::GetProtectText(DWORD TapeID) const {
  if (!m_bOpen)
    return {};
  return IsProtected(TapeID) ? "ON" : "OFF";
}

std::string CTapeApi::GetRepeatText(DWORD TapeID) const {
  const TapeEntry *Entry = m_bOpen ? EntryOf(TapeID) : nullptr;
  if (!Entry || Entry->ReserveID == 0)
    return {};
  // Only the seven weekday bits count; anything above them is masked off so that the comparison
  // with 0x7F holds.
  const uint32_t Days = Entry->DayField & 0x7F;
  if (Days == 0x7F)
    return resText(ids::RepeatDaily);
  if (Days == 0)
    return resText(ids::RepeatNone);
  std::string Text = resText(ids::RepeatPrefix);
  // The text IDs from RepeatSunday on must be consecutive and in weekday order. Days 0x22 has bits
  // 1 and 5 set and appends the texts for Monday and Friday.
  for (UINT Bit = 0; Bit < 7; ++Bit)
    if (Days & (1u << Bit))
      Text += resText(ids::RepeatSunday + Bit);
  return Text;
}

std::string CTapeApi::GetCabinetCreatedText(DWORD CabinetID) {
  if (!m_bOpen)
    return {};
  TapelibInfo *Info = nullptr;
  const DWORD Result = Db.GetTapelibInfo(m_hWnd, CabinetID, &Info);
  if (Result != 0 || !Info) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return {};
  }
  // The date is turned into text while Info is still held; it is released right after.
  std::string Text = dateText(indexDateOf(Info->CreateDate), ids::DatePicture2, ids::TimePicture2);
  Db.FreeTapelib(m_hWnd, Info);
  return Text;
}

std::string CTapeApi::GetCabinetModifiedText(DWORD CabinetID) {
  if (!m_bOpen)
    return {};
  TapelibInfo *Info = nullptr;
  const DWORD Result = Db.GetTapelibInfo(m_hWnd, CabinetID, &Info);
  if (Result != 0 || !Info) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return {};
  }
  std::string Text = dateText(indexDateOf(Info->LastModifiedDate), ids::DatePicture2, ids::TimePicture2);
  Db.FreeTapelib(m_hWnd, Info);
  return Text;
}

// This asks the database for the name, whereas GetCabinetName answers from the loaded cabinets.
// The returned string belongs to the database and goes back through FreeCabinetName once copied.
std::string CTapeApi::GetCabinetDbName(DWORD CabinetID) {
  char *Name = nullptr;
  const DWORD Result = Db.GetCabinetName(m_hWnd, CabinetID, &Name);
  if (Result != 0 || !Name) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return {};
  }
  std::string Text = Name;
  Db.FreeCabinetName(m_hWnd, Name);
  return Text;
}

bool CTapeApi::SetTapeName(DWORD TapeID, const std::string &Name) {
  if (!m_bOpen || TapeID == 0)
    return false;
  TapeEntry *Entry = EntryOf(TapeID);
  // An unchanged name counts as success without a write. A capsule missing from the index is still
  // renamed in the database.
  if (Entry && Entry->Name == Name)
    return true;
  const DWORD Result = Db.SetTapeName(m_hWnd, TapeID, Name.c_str());
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), Name.c_str(), resText(ids::RenameDetail).c_str());
    return false;
  }
  // The entry takes the new name only after the database has accepted it, so a refused rename
  // leaves the old name showing.
  if (Entry)
    Entry->Name = Name;
  return true;
}

bool CTapeApi::SetCabinetName(DWORD CabinetID, const std::string &Name) {
  if (!m_bOpen)
    return false;
  char *Current = nullptr;
  // The comparison uses the database's current name, not the loaded one. If it cannot be read, the
  // rename is tried all the same.
  if (Db.GetCabinetName(m_hWnd, CabinetID, &Current) == 0 && Current) {
    const bool Same = Name == Current;
    Db.FreeCabinetName(m_hWnd, Current);
    if (Same)
      return true;
  }
  const DWORD Result = Db.SetTapelibName(m_hWnd, CabinetID, Name.c_str());
  // Result 7018 is shown as the explorer's own code -1002 instead of the database's number.
  if (Result == 7018) {
    ShowDatabaseError(-1002, nullptr, nullptr);
    return false;
  }
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), nullptr, resText(ids::RenameDetail).c_str());
    return false;
  }
  // The whole entry is loaded again rather than just its name replaced, and the loop runs on past
  // a match.
  for (int I = 0; I < m_nCabinets; ++I)
    if (Cabinets[size_t(I)].CabinetID == CabinetID)
      LoadCabinetEntry(Cabinets[size_t(I)], CabinetID);
  return true;
}

} // namespace shelfview
