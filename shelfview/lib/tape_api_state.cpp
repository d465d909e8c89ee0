// State tests, searches, the calendar and the edits of one capsule.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/filetime.h"
#include "vaultdb/core/password_digest.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace shelfview {

namespace {

// The explorer's own codes in its error report.
constexpr int32_t KeepDateTooEarly = -1007;
// SetTapeKeepDays shows this code in place of the database's result 1033, together with the
// capsule's name.
constexpr int32_t KeepDateRefused = -1006;
// DeleteCapsule shows this in place of result 10018 when the cabinet lies on a medium that is
// still mounted.
constexpr int32_t FileStayedOnMedium = -1004;

// The weekday (0 Sunday) of a date.
int weekdayOf(int Year, int Month, int Day) {
  // The conversion to a file time ignores wDayOfWeek and the way back fills it in, so the round
  // trip yields the weekday. A date that does not exist, such as 30 February, fails the first step
  // and gives -1, which MatchesDay has to test before it shifts by the result.
  SYSTEMTIME Time{};
  Time.wYear = WORD(Year);
  Time.wMonth = WORD(Month);
  Time.wDay = WORD(Day);
  FILETIME F;
  if (!SystemTimeToFileTime(&Time, &F) || !FileTimeToSystemTime(&F, &Time))
    return -1;
  return Time.wDayOfWeek;
}

// A day at 11:00 as a file time, so that days compare whole.
int64_t dayAtEleven(int Year, int Month, int Day) {
  IndexDate Date;
  Date.Year = uint16_t(Year);
  Date.Month = uint8_t(Month);
  Date.Day = uint8_t(Day);
  Date.Hour = 11;
  return fileTimeOf(Date);
}

} // namespace

// The state is worked out anew on each call and never written back, so the stored StateWord can
// differ from what callers see. An unknown capsule gives 0, which makes all the single-flag tests
// below false.
uint32_t CTapeApi::GetCapsuleState(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  if (!Entry)
    return 0;
  uint32_t State = Entry->StateWord;
  // A timer recording bound to the capsule makes it one that waits for its
  // recording. The day chosen in the calendar does not: any capsule can be
  // chosen there.
  if (Entry->ReserveID != 0 && !(State & StateRecording))
    State = (State & ~uint32_t(StateNeverRead)) | StateMovie | StateOccurrence;
  return State;
}

// The first test that holds decides, so a list capsule gets picture 1 whatever else its state
// says. Picture 0 stands for a capsule that passes none of the tests.
int CTapeApi::GetSmallCapsuleImage(DWORD TapeID) const {
  const uint32_t S = GetCapsuleState(TapeID);
  if (isListState(S))
    return 1;
  if (isWaitingState(S))
    return 2;
  if (isNoMovieState(S))
    return 3;
  return 0;
}

bool CTapeApi::IsListCapsule(DWORD TapeID) const { return isListState(GetCapsuleState(TapeID)); }
bool CTapeApi::IsReservedCapsule(DWORD TapeID) const { return isWaitingState(GetCapsuleState(TapeID)); }
bool CTapeApi::IsStatusNine(DWORD TapeID) const { return GetCapsuleState(TapeID) & StateFailed; }
bool CTapeApi::IsRecordingCapsule(DWORD TapeID) const { return GetCapsuleState(TapeID) & StateRecording; }
bool CTapeApi::IsUnplayableCapsule(DWORD TapeID) const { return GetCapsuleState(TapeID) & StateNoMovieData; }

bool CTapeApi::HasPassword(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry && !Entry->Password.empty();
}

// Cabinet is filled by FindCabinet, so the result must be tested before ServerNumber is read.
bool CTapeApi::IsNetworkCabinet(DWORD CabinetID) const {
  CabinetEntry Cabinet;
  return FindCabinet(CabinetID, Cabinet) >= 0 && Cabinet.ServerNumber > 0;
}

bool CTapeApi::IsServerCapsule(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry && IsNetworkCabinet(Entry->CabinetID);
}

bool CTapeApi::IsMpeg1Capsule(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry && QualtabGetMPEGType(int(Entry->Quality)) == 1;
}

bool CTapeApi::IsModelQuality(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  if (!Entry)
    return false;
  if (IsListCapsule(TapeID))
    return true;
  // The quality is mapped to its model quality and back; only one that returns to its own number
  // is a model quality itself.
  return QualtabMQtoTQ(QualtabTQtoMQ(int(Entry->Quality))) == int(Entry->Quality);
}

DWORD CTapeApi::GetReservationOfCapsule(DWORD TapeID) const {
  const TapeEntry *Entry = EntryOf(TapeID);
  return Entry ? Entry->ReserveID : 0;
}

// The name is tried first because the memo costs a database read for each capsule. GetTapeMemo
// returns nothing for a capsule with a password, so such a capsule can be found by its name only.
// The comparison is by bytes and respects case.
bool CTapeApi::MatchesText(const TapeEntry &Entry, const std::string &Text, bool WithMemo) {
  if (Entry.Name.find(Text) != std::string::npos)
    return true;
  return WithMemo && GetTapeMemo(Entry.TapeID).find(Text) != std::string::npos;
}

// Returns the ID of the first match in index order, or -3 when nothing matches; the other searches
// use the same -3.
int CTapeApi::FindCapsule(const std::string &Text, bool WithMemo) {
  for (int I = 0; I < m_nTapes; ++I)
    if (MatchesText(Tapes[size_t(I)], Text, WithMemo))
      return int(Tapes[size_t(I)].TapeID);
  return -3;
}

int CTapeApi::FindNextCapsule(const std::string &Text, bool WithMemo, DWORD LastFound) {
  if (m_nTapes == 0)
    return -3;
  TapeEntry Start;
  const int From = FindTape(LastFound, Start);
  // After the start capsule, round to it again; its own entry comes last.
  // An unknown start searches every entry once from the first.
  for (int Step = 1; Step <= m_nTapes; ++Step) {
    // With 5 capsules and the last find at position 3, the steps visit 4, 0, 1, 2 and 3. With an
    // unknown start they visit 0 to 4.
    const int I = From < 0 ? Step - 1 : (From + Step) % m_nTapes;
    if (MatchesText(Tapes[size_t(I)], Text, WithMemo))
      return int(Tapes[size_t(I)].TapeID);
  }
  return -3;
}

int CTapeApi::FindTapeByMarkvisCode(int Code) const {
  for (int I = 0; I < m_nTapes; ++I)
    if (Tapes[size_t(I)].MarkvisCode == Code)
      return int(Tapes[size_t(I)].TapeID);
  return -3;
}

// The first reservation with this ID ends the search. If the key it is filed under differs from
// its own TapeID, the answer is 0, as for an unknown reservation.
DWORD CTapeApi::GetCapsuleOfReservation(DWORD ReserveID) const {
  for (const auto &[Key, Reserve] : Reservations)
    if (Reserve.ReserveID == ReserveID)
      return Key == Reserve.TapeID ? Reserve.TapeID : 0;
  return 0;
}

// An entry with year 0 has no date yet: it is read from the database once and kept in the entry,
// which is why the entry is not const. After a failed read the year stays 0, so the next call asks
// again.
bool CTapeApi::MatchesDay(TapeEntry &Entry, int Year, int Month, int Day) {
  if (Entry.RecordDate.Year == 0) {
    TapeInfo *Info = nullptr;
    const DWORD Result = Db.GetTapeInfoLight(m_hWnd, Entry.TapeID, &Info);
    if (Result != 0 || !Info) {
      ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    } else {
      Entry.RecordDate.Year = Info->RecordDate.Year;
      Entry.RecordDate.Month = Info->RecordDate.Month;
      Entry.RecordDate.Day = Info->RecordDate.Day;
      Db.FreeTape(m_hWnd, Info);
    }
  }
  const IndexDate &D = Entry.RecordDate;
  if (D.Year == Year && D.Month == Month && D.Day == Day)
    return true;
  // From here on only timer recordings count: a capsule without a reservation matches its own
  // record day and no other.
  if (Entry.ReserveID == 0)
    return false;
  // A repeating timer has no occurrences before its first day.
  if (dayAtEleven(D.Year, D.Month, D.Day) > dayAtEleven(Year, Month, Day))
    return false;
  const int Weekday = weekdayOf(Year, Month, Day);
  // Bit 0 of DayField is Sunday. A DayField of 0x2A means Monday, Wednesday and Friday; a
  // Wednesday has weekday 3, and 1 << 3 is 8, which is set in 0x2A, so the day matches.
  return Weekday >= 0 && (Entry.DayField & (1u << Weekday));
}

int CTapeApi::CountCapsulesOfDay(int Year, int Month, int Day) {
  int Count = 0;
  for (int I = 0; I < m_nTapes; ++I)
    if (MatchesDay(Tapes[size_t(I)], Year, Month, Day))
      ++Count;
  return Count;
}

// Out must have room for as many IDs as CountCapsulesOfDay returns for the same day. Both use
// MatchesDay over the same entries, so call the count first and allocate from it.
void CTapeApi::GetCapsulesOfDay(int Year, int Month, int Day, uint32_t *Out) {
  if (!Out)
    return;
  for (int I = 0; I < m_nTapes; ++I)
    if (MatchesDay(Tapes[size_t(I)], Year, Month, Day))
      *Out++ = Tapes[size_t(I)].TapeID;
}

void CTapeApi::ClearMarkvisCode(DWORD TapeID) {
  if (!m_bOpen)
    return;
  // The database is changed first and the entry only after success, so a failure leaves both as
  // they were. The other edits keep this order too.
  const DWORD Result = Db.SetTapeMarkvis(m_hWnd, TapeID, -1);
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), GetCapsuleName(TapeID).c_str(), nullptr);
    return;
  }
  if (TapeEntry *Entry = EntryOf(TapeID))
    Entry->MarkvisCode = -1;
}

// The index holds no memo, and GetTapeMemo reads the database each time, so there is no entry to
// update.
bool CTapeApi::SetTapeMemo(DWORD TapeID, const std::string &Text) {
  const DWORD Result = Db.SetTapeMemo(m_hWnd, TapeID, Text.c_str());
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), GetCapsuleName(TapeID).c_str(), nullptr);
    return false;
  }
  return true;
}

bool CTapeApi::SetTapeProtect(DWORD TapeID, bool Protect) {
  if (!m_bOpen)
    return false;
  const DWORD Result = Db.SetTapeWriteProtected(m_hWnd, TapeID, Protect ? 1 : 0);
  // This case must come before the general error test. It reports success but leaves the entry
  // untouched.
  if (Result == 1020 && IsReservedCapsule(TapeID))
    return true; // a capsule waiting for its recording keeps its protection
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), GetCapsuleName(TapeID).c_str(), nullptr);
    return false;
  }
  if (TapeEntry *Entry = EntryOf(TapeID)) {
    Entry->WriteProtected = Protect ? 1 : 0;
    // The flag is held twice: IsProtected reads WriteProtected, while GetCapsuleState hands out
    // StateWord. Both have to change together.
    Entry->StateWord = Protect ? Entry->StateWord | StateProtected : Entry->StateWord & ~uint32_t(StateProtected);
  }
  return true;
}

// Days counts from today, not from the recording. Zero or less removes the delete date, because
// Store and Keep then stay all zero.
bool CTapeApi::SetTapeKeepDays(DWORD TapeID, int Days) {
  TapeInfo *Info = nullptr;
  if (Db.GetTapeInfoLight(m_hWnd, TapeID, &Info) != 0 || !Info)
    return false;
  // The date is copied out because Info is released on the next line.
  const KavoDateParts Recorded = Info->RecordDate;
  Db.FreeTape(m_hWnd, Info);

  KavoDateParts Store{};
  int64_t Keep = 0;
  if (Days > 0) {
    SYSTEMTIME Today{};
    GetLocalTime(&Today);
    IndexDate Date;
    Date.Year = Today.wYear;
    Date.Month = uint8_t(Today.wMonth);
    Date.Day = uint8_t(Today.wDay);
    // The delete date takes its time of day from the recording: one made at 21:30:15 and given 7
    // days on 3 May is kept until 10 May, 21:30:15.
    Date.Hour = Recorded.Hour;
    Date.Minute = Recorded.Minute;
    Date.Second = Recorded.Second;
    // File times count units of 100 ns, so a day is 86400 x 10000000 of them. The cast must stay
    // on Days: in 32 bits, Days x 86400 would overflow from 24856 days on.
    Keep = fileTimeOf(Date) + int64_t(Days) * 86400 * 10000000LL;
    // A waiting capsule must be kept at least one full day past its record date. With a recording
    // on 10 May at 20:00 and today 8 May, 2 days are refused and 3 are accepted, since 11 May
    // 20:00 is exactly the limit.
    if (IsReservedCapsule(TapeID) && Keep < fileTimeOf(indexDateOf(Recorded)) + 86400 * 10000000LL) {
      ShowDatabaseError(KeepDateTooEarly, nullptr, nullptr);
      return false;
    }
    const FILETIME F = tavisk::kernel::fileTimeOf(Keep);
    SYSTEMTIME Time{};
    FileTimeToSystemTime(&F, &Time);
    Store = KavoDateParts{uint16_t(Time.wYear), uint8_t(Time.wMonth), uint8_t(Time.wDay),
                          uint8_t(Time.wHour),  uint8_t(Time.wMinute), uint8_t(Time.wSecond), 0};
  }
  const DWORD Result = Db.SetTapeDeleteDate(m_hWnd, TapeID, Store);
  if (Result == 1033) {
    ShowDatabaseError(KeepDateRefused, GetCapsuleName(TapeID).c_str(), nullptr);
    return false;
  }
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), GetCapsuleName(TapeID).c_str(), nullptr);
    return false;
  }
  if (TapeEntry *Entry = EntryOf(TapeID)) {
    Entry->DeleteTime = Keep;
    Entry->StateWord = Keep ? Entry->StateWord | StateDeleteDate : Entry->StateWord & ~uint32_t(StateDeleteDate);
  }
  return true;
}

bool CTapeApi::SetTapePassword(DWORD TapeID, const std::string &Text) {
  TapeEntry *Entry = EntryOf(TapeID);
  if (!Entry)
    return false;
  const DWORD Result = Db.SetTapePassword(m_hWnd, TapeID, Text.c_str());
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), Entry->Name.c_str(), resText(ids::PasswordDetail).c_str());
    return false;
  }
  // The database keeps only a digest; the index keeps whether there is one.
  TapeInfo *Info = nullptr;
  // The stored form is read back because ClearTapePassword compares against the entry. If that
  // read fails, the typed text takes its place so that HasPassword still answers yes.
  if (Db.GetTapeInfoLight(m_hWnd, TapeID, &Info) == 0 && Info) {
    Entry->Password = Info->Password ? Info->Password : "";
    Db.FreeTape(m_hWnd, Info);
  } else {
    Entry->Password = Text;
  }
  return true;
}

bool CTapeApi::ClearTapePassword(DWORD TapeID, const std::string &Typed) {
  TapeEntry *Entry = EntryOf(TapeID);
  // The typed password is checked against the entry before the database is touched. A mismatch
  // returns false without a message.
  if (!Entry || !vaultdb::tapePasswordMatches(Entry->Password, Typed))
    return false;
  const DWORD Result = Db.SetTapePassword(m_hWnd, TapeID, "");
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), Entry->Name.c_str(), resText(ids::PasswordDetail).c_str());
    return false;
  }
  Entry->Password.clear();
  return true;
}

// The cabinet leads to a drive letter, the letter to a root such as E:\, and the root to the
// medium's data. Failure at any step counts as not mounted.
bool CTapeApi::IsOnMountedMedium(DWORD CabinetID) {
  char Letter = 0;
  if (Db.TapelibIDToDriveName(CabinetID, &Letter) != 0 || Letter == 0)
    return false;
  const char Root[] = {Letter, ':', '\\', '\0'};
  ExtMediaTableInfo *Info = nullptr;
  if (Db.GetExtMediaTableInfo(m_hWnd, Root, &Info) != 0 || !Info)
    return false;
  const bool Mounted = Info->DriveType != 0 && Info->IsMounted;
  Db.FreeExtMediaTableInfo(m_hWnd, Info);
  return Mounted;
}

// MovieOnly has effect only for a capsule that is neither a list nor waiting; those two are
// deleted whole. Returns 0 or -2, and the index entry is not removed here.
int CTapeApi::DeleteCapsule(DWORD TapeID, bool MovieOnly, bool Quiet) {
  const bool WholeCapsule = !MovieOnly || IsListCapsule(TapeID) || IsReservedCapsule(TapeID);
  const DWORD Result = WholeCapsule ? Db.DeleteTape(m_hWnd, TapeID, 0) : Db.DeleteMovieData(m_hWnd, TapeID);
  if (Result == 0)
    return 0;
  const int Cabinet = GetCabinetOfCapsule(TapeID);
  // This test stands before the one for Quiet, so the message appears in a quiet run as well.
  if (Result == 10018 && Cabinet >= 0 && IsOnMountedMedium(DWORD(Cabinet))) {
    ShowDatabaseError(FileStayedOnMedium, nullptr, nullptr);
    return -2;
  }
  // A quiet run shows no message and takes result 16019 as success.
  if (Quiet)
    return Result == 16019 ? 0 : -2;
  ShowDatabaseError(int32_t(Result), GetCapsuleName(TapeID).c_str(), nullptr);
  return -2;
}

int CTapeApi::GetStandardQualityIndex() {
  if (!m_bOpen)
    return -1;
  DWORD Quality = 0;
  const DWORD Result = Db.GetTapeStandardInfo(m_hWnd, &Quality);
  if (Result != 0) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return -1;
  }
  // The answer counts from 1. A negative slot holds no quality and is tested first, since as a
  // DWORD it would turn into a large number.
  for (int I = 0; I < 3; ++I)
    if (m_anQuality[I] >= 0 && DWORD(m_anQuality[I]) == Quality)
      return I + 1;
  return -1;
}

void CTapeApi::SetStandardQuality(int Index) {
  if (!m_bOpen || Index < 1 || Index > 3 || m_anQuality[Index - 1] < 0)
    return;
  Db.SetTapeStandardInfo(m_hWnd, DWORD(m_anQuality[Index - 1]));
}

// A list capsule (type 1) yields the capsules it contains, any other the lists that contain it.
// The caller releases the array with free, and must test the pointer as well as the count, because
// a failed allocation leaves it null.
int CTapeApi::GetLinkedCapsules(DWORD TapeID, uint32_t **Out) {
  if (Out)
    *Out = nullptr;
  TapeInfo *Info = nullptr;
  if (Db.GetTapeInfo(m_hWnd, TapeID, &Info) != 0 || !Info)
    return 0;
  const bool List = Info->Type == 1;
  const int Stated = List ? Info->NormalTapeIDListCounter : Info->ListTapeIDListCounter;
  const char *Text = List ? Info->NormalTapeIDList : Info->ListTapeIDList;
  // At most the stated count of IDs is taken from the text, however long it
  // is; a text that holds fewer leaves the rest of the array 0.
  std::vector<uint32_t> Ids(size_t(Stated > 0 ? Stated : 0), 0);
  // For the text 12:7:45, a stated count of 2 gives 12 and 7; a stated count of 4 gives 12, 7, 45
  // and 0. The function returns the stated count, not Parsed.
  size_t Parsed = 0;
  for (const char *P = Text; P && *P && Parsed < Ids.size();) {
    char *End = nullptr;
    const unsigned long Value = std::strtoul(P, &End, 10);
    // When strtoul finds no number it leaves End at P, and without this exit the loop would never
    // advance.
    if (End == P)
      break;
    Ids[Parsed++] = uint32_t(Value);
    P = *End == ':' ? End + 1 : End;
  }
  // Text points to a string reached through Info, so the parsing has to be finished before this
  // release.
  Db.FreeTape(m_hWnd, Info);
  if (Out && !Ids.empty()) {
    *Out = static_cast<uint32_t *>(std::malloc(Ids.size() * sizeof(uint32_t)));
    if (*Out)
      std::memcpy(*Out, Ids.data(), Ids.size() * sizeof(uint32_t));
  }
  return int(Ids.size());
}

// Path is written only on success. A capsule in a network cabinet is turned away before the
// database is asked.
bool CTapeApi::GetMovieFilePath(DWORD TapeID, std::string &Path) {
  if (IsServerCapsule(TapeID))
    return false;
  char *Found = nullptr;
  if (Db.GetMovieFilePath(m_hWnd, TapeID, &Found) != 0 || !Found)
    return false;
  Path = Found;
  Db.FreeMovieFilePath(m_hWnd, Found);
  return true;
}

} // namespace shelfview
