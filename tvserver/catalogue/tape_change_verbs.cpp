// Changes to one tape: name, memo, channel caption, record date, write
// protection, expiry date, and deletion.
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/tape_list.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/verbs.h"

#include <cstdio>

namespace tvserver {

using namespace catalogue;

namespace {

constexpr size_t MaxNameArgument = 256;
constexpr size_t MaxMemoArgument = 4095;
constexpr size_t MaxCaptionArgument = 1023;

} // namespace

void verbSetTapeName(Connection &C, const char *Args) {
  int TapeID = 0, NameAt = -1;
  std::string Name;
  // sscanf does not count %n, so one conversion is a success even when "N=" is missing; NameAt
  // then goes to textArgument as -1. For "12 N=News" TapeID is 12 and NameAt is 5, the index where
  // News begins.
  if (std::sscanf(Args, "%d N=%n", &TapeID, &NameAt) != 1 ||
      !textArgument(Args, NameAt, MaxNameArgument, &Name)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  if (DWORD Result = KavoSetTapeName(C.databaseClient(), uint32_t(TapeID), Name.c_str())) {
    C.databaseError(Result);
    return;
  }
  sendFormat(C, "new tape name:%s", Name.c_str());
}

void verbSetMemo(Connection &C, const char *Args) {
  int TapeID = 0, MemoAt = -1;
  if (std::sscanf(Args, "%d M=%n", &TapeID, &MemoAt) != 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  std::string Given;
  // Unlike a missing name, a missing memo is no argument error: the result is ignored, and
  // whatever Given holds is unescaped and stored.
  textArgument(Args, MemoAt, MaxMemoArgument, &Given);
  std::string Memo = unescapeMemo(Given);
  if (DWORD Result = KavoSetTapeMemo(C.databaseClient(), uint32_t(TapeID), Memo.c_str())) {
    C.databaseError(Result);
    return;
  }
  C.sendLine("OK");
}

void verbSetChannelCaption(Connection &C, const char *Args) {
  int TapeID = 0, CaptionAt = -1;
  std::string Caption;
  if (std::sscanf(Args, "%d CH=%n", &TapeID, &CaptionAt) != 1 ||
      !textArgument(Args, CaptionAt, MaxCaptionArgument, &Caption)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  if (DWORD Result = KavoSetTapeSource(C.databaseClient(), uint32_t(TapeID), 0, Caption.c_str())) {
    C.databaseError(Result);
    return;
  }
  C.sendLine("OK");
}

void verbSetRecordDate(Connection &C, const char *Args) {
  int TapeID = 0, Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0;
  // All seven numbers must be present, and their ranges are checked before datePartsOf packs them
  // into KavoDateParts.
  if (std::sscanf(Args, "%d %d/%d/%d %d:%d:%d", &TapeID, &Y, &Mo, &D, &H, &Mi, &S) != 7 ||
      !dateFieldsFit(Y, Mo, D, H, Mi, S)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  KavoDateParts Date = datePartsOf(Y, Mo, D, H, Mi, S);
  if (DWORD Result = KavoSetTapeRecordDate(C.databaseClient(), uint32_t(TapeID), Date)) {
    C.databaseError(Result);
    return;
  }
  C.sendLine("OK");
}

void verbSetSaftyTab(Connection &C, const char *Args) {
  int TapeID = 0, Flag = 0;
  if (std::sscanf(Args, "%d %d", &TapeID, &Flag) != 2) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  // A failed change answers NG instead of a database error; the error path above is for unreadable
  // arguments.
  DWORD Result = KavoSetTapeWriteProtected(C.databaseClient(), uint32_t(TapeID), DWORD(Flag));
  C.sendLine(Result == 0 ? "OK" : "NG");
}

void verbSetExpireDate(Connection &C, const char *Args) {
  int TapeID = 0, Days = 0;
  TapeRecord Tape(C.databaseClient());
  // A tape whose record cannot be read gets the same parameter error as malformed arguments. The
  // light read also supplies the RecordDate used below.
  if (std::sscanf(Args, "%d %d", &TapeID, &Days) != 2 || Tape.readLight(uint32_t(TapeID)) != 0) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  rebuildReservationMap(C);
  KavoDateParts Expiry{}; // all zeros: no expiry
  // Zero or negative Days skips both limits and clears the expiry, even for a reserved tape.
  if (Days > 0) {
    // Today at the time of day the tape was recorded, Days later.
    const KavoDateParts &Recorded = Tape->RecordDate;
    KavoDateParts Today = localNow();
    Today.Hour = Recorded.Hour;
    Today.Minute = Recorded.Minute;
    Today.Second = Recorded.Second;
    // For a tape recorded at 20:15, Days 3 on 10 March gives 13 March 20:15. Days is widened
    // before the multiplication, because an int would overflow from 24856 days on.
    int64_t Seconds = wallSeconds(Today) + int64_t(Days) * 86400;
    // A tape with a timer recording must live at least a day past its start.
    bool Reserved = C.catalogue().ReservationOfTape.count(uint32_t(TapeID)) != 0;
    // For a recording that starts on 20 May at 20:00, Days 10 on 10 May gives exactly the start
    // and is refused; Days 11 lands on the limit itself and passes.
    if (Reserved && Seconds < wallSeconds(Recorded) + 86400) {
      C.sendLine("ExpireDate:NG 2");
      return;
    }
    // Keeps the year within 65535 before wallDate turns the seconds back into date fields.
    if (Seconds >= wallSeconds(datePartsOf(65535, 12, 31, 23, 59, 59))) {
      C.sendLine("ExpireDate:NG 1");
      return;
    }
    Expiry = wallDate(Seconds);
  }
  DWORD Result = KavoSetTapeDeleteDate(C.databaseClient(), uint32_t(TapeID), Expiry);
  C.sendLine(Result == 0 ? "ExpireDate:OK" : "ExpireDate:NG 1");
}

void verbDeleteTape(Connection &C, const char *Args) {
  int TapeID = 0, MovieOnly = 0;
  int Count = std::sscanf(Args, "%d %d", &TapeID, &MovieOnly);
  // One number deletes the whole tape. A second number must be 0, and then just the movie data
  // goes.
  if (Count != 1 && !(Count == 2 && MovieOnly == 0)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  std::string Name;
  {
    // The name is copied for the log line while the record can still be read, and the block ends
    // the TapeRecord before the deletion. A failed read leaves the name empty and does not stop
    // the deletion.
    TapeRecord Tape(Window);
    if (Tape.readLight(uint32_t(TapeID)) == 0)
      Name = text(Tape->Name);
  }
  DWORD Result = Count == 1 ? KavoDeleteTape(Window, uint32_t(TapeID), 0)
                            : KavoDeleteMovieData(Window, uint32_t(TapeID));
  if (Result != 0) {
    sendResource(C, Result == KAVO_E_TAPE_RESERVE_SOON ? ids::RecordingSoon : ids::DeleteTapeFailed);
    return;
  }
  // After a deletion of movie data alone the tape remains, so its FreshTapes entry stays.
  if (Count == 1)
    C.catalogue().FreshTapes.erase(uint32_t(TapeID));
  sendFormat(C, "Deleted:%d", TapeID);
  C.log(resourceWithName(ids::TapeDeleted, Name));
}

} // namespace tvserver
