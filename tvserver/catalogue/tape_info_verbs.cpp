// The full record of a tape and of a cabinet, a tape's memo and the free
// space of the recording medium.
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/verbs.h"

#include <cstdio>

namespace tvserver {

using namespace catalogue;

namespace {

// The reference lists are not sent; clients ignore the value.
constexpr const char *TapeIDListPlaceholder = "-";

std::string dateLine(const char *Key, const KavoDateParts &D) {
  return formatText("%s:%d/%d/%d %d:%d:%d.%03d", Key, D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second,
                    D.Fraction);
}

// The 35 lines of "GetTapeInfo". The password line carries the digest the
// database stores (never a password), which a client compares with the
// digest of what its user types.
void sendTapeInfo(Connection &C, const TapeInfo &T) {
  sendFormat(C, "ID:%d", int(T.ID));
  sendFormat(C, "Name:%s", text(T.Name));
  sendFormat(C, "Creator:%s", text(T.Creator));
  sendFormat(C, "Type:%d", int(T.Type));
  sendFormat(C, "libID:%d", int(T.libID));
  C.sendLine("BestIndex");
  sendFormat(C, "ListTapeFileName:%s", text(T.ListTapeFileName));
  C.sendLine(dateLine("RecordDate", T.RecordDate));
  C.sendLine(dateLine("DeleteDate", T.DeleteDate));
  C.sendLine(dateLine("LastModifiedDate", T.LastModifiedDate));
  sendFormat(C, "MovieSize:%lld", (long long)T.MovieSize);
  sendFormat(C, "IndexInfoSize:%lld", (long long)T.IndexInfoSize);
  sendFormat(C, "Length:%u", unsigned(T.Length));
  sendFormat(C, "ReadLockClients:%d", int(T.ReadLockClients));
  sendFormat(C, "IsNeverRead:%d", int(T.IsNeverRead));
  sendFormat(C, "Quality:%d", int(T.Quality));
  sendFormat(C, "Source:%d %s", int(T.Channel), text(T.Caption));
  sendFormat(C, "WriteProtected:%d", int(T.WriteProtected));
  sendFormat(C, "Status:%d", int(T.Status));
  sendFormat(C, "LastPlayedPoint:%d", int(T.LastPlayedPoint));
  sendFormat(C, "Bookmark:%d", int(T.Bookmark));
  sendFormat(C, "Markvis:%08d", int(T.Markvis));
  sendFormat(C, "IsDeleteAfterPlayed:%d", int(T.IsDeleteAfterPlayed));
  sendFormat(C, "PlayCounter:%d", int(T.PlayCounter));
  sendFormat(C, "ReadCounter:%d", int(T.ReadCounter));
  sendFormat(C, "NormalTapeIDListCounter:%d", int(T.NormalTapeIDListCounter));
  sendFormat(C, "NormalTapeIDList:%s", TapeIDListPlaceholder);
  sendFormat(C, "ListTapeIDListCounter:%d", int(T.ListTapeIDListCounter));
  sendFormat(C, "ListTapeIDList:%s", TapeIDListPlaceholder);
  sendFormat(C, "assignedTotalMovieSize:%lld", (long long)T.assignedTotalMovieSize);
  sendFormat(C, "assignedTotalIndexInfoSize:%lld", (long long)T.assignedTotalIndexInfoSize);
  // A state character of 0 ends the line there rather than putting a zero
  // byte on the wire.
  if (T.cStatus)
    sendFormat(C, "cStatus:%c", T.cStatus);
  else
    C.sendLine("cStatus:");
  C.sendLine(dateLine("LastPlayedDate", T.LastPlayedDate));
  sendFormat(C, "Version:%d.%d.%d %.*s", int(T.Version.Major), int(T.Version.Minor), int(T.Version.Build),
             int(sizeof T.Version.Date), T.Version.Date);
  sendFormat(C, "Password:%s", text(T.Password));
}

// The write stamp when no write is under way; false otherwise.
bool settledStamp(uint64_t &Begun, uint64_t &Ended) {
  ULONGLONG B = 0, E = 0;
  if (!_KavoGetWriteStamp(&B, &E) || B != E)
    return false;
  Begun = B;
  Ended = E;
  return true;
}

// Keeps the memo of a full read that no write overlapped: the stamp was
// settled before it and is the same after it. A tape being recorded is
// read afresh every time (its read may repair it when its writer died).
void keepMemo(Connection &C, uint32_t TapeID, const TapeInfo &T, bool Stamped, uint64_t Begun,
              uint64_t Ended) {
  CatalogueState::KeptMemo &Kept = C.catalogue().LastMemo;
  Kept.Valid = false;
  uint64_t B = 0, E = 0;
  if (!Stamped || T.Status == 2 || !settledStamp(B, E) || B != Begun || E != Ended)
    return;
  Kept.Valid = true;
  Kept.TapeID = TapeID;
  Kept.Begun = Begun;
  Kept.Ended = Ended;
  Kept.Memo = text(T.Memo);
}

// The kept memo of TapeID while no table was written since it was read.
const std::string *keptMemo(Connection &C, uint32_t TapeID) {
  const CatalogueState::KeptMemo &Kept = C.catalogue().LastMemo;
  uint64_t B = 0, E = 0;
  if (!Kept.Valid || Kept.TapeID != TapeID || !settledStamp(B, E) || B != Kept.Begun || E != Kept.Ended)
    return nullptr;
  return &Kept.Memo;
}

} // namespace

void verbGetTapeInfo(Connection &C, const char *Args) {
  int TapeID = 0;
  if (std::sscanf(Args, "%d", &TapeID) != 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  uint64_t Begun = 0, Ended = 0;
  const bool Stamped = settledStamp(Begun, Ended);
  TapeRecord Tape(C.databaseClient());
  if (DWORD Result = Tape.readFull(uint32_t(TapeID))) {
    C.catalogue().LastMemo.Valid = false;
    C.databaseError(Result);
    return;
  }
  keepMemo(C, uint32_t(TapeID), *Tape, Stamped, Begun, Ended);
  sendTapeInfo(C, *Tape);
}

void verbGetLibInfo(Connection &C, const char *Args) {
  int CabinetID = 0;
  if (std::sscanf(Args, "%d", &CabinetID) != 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  HWND Window = C.databaseClient();
  TapelibInfo *Info = nullptr;
  DWORD Result = KavoGetTapelibInfo(Window, uint32_t(CabinetID), &Info);
  if (Result != 0 || !Info) {
    C.databaseError(Result);
    return;
  }
  sendFormat(C, "libID:%d", int(Info->TapelibID));
  sendFormat(C, "libName:%s", text(Info->TapelibName));
  C.sendLine(dateLine("CreateDate", Info->CreateDate));
  C.sendLine(dateLine("LastModifiedDate", Info->LastModifiedDate));
  sendFormat(C, "libIsSystemTapelib:%d", int(Info->IsSystemTapelib));
  sendFormat(C, "KeyCode:%.*s", int(sizeof Info->KeyCode), Info->KeyCode);
  sendFormat(C, "extMediaVersion:%d.%d.%d %.*s", int(Info->ExtMediaMajor), int(Info->ExtMediaMinor),
             int(Info->ExtMediaBuild), int(sizeof Info->ExtMediaVersionText), Info->ExtMediaVersionText);
  KavoFreeTapelib(Window, Info);
}

void verbGetMemo(Connection &C, const char *Args) {
  int TapeID = 0;
  if (std::sscanf(Args, "%d", &TapeID) != 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  // One line as the memo stands: a memo of several lines arrives as several.
  if (const std::string *Kept = keptMemo(C, uint32_t(TapeID))) {
    C.sendLine(*Kept);
    return;
  }
  TapeRecord Tape(C.databaseClient());
  if (Tape.readFull(uint32_t(TapeID)) != 0)
    return;
  C.sendLine(text(Tape->Memo));
}

void verbGetMediaInfo(Connection &C, const char *) {
  MediaInfo Media{};
  DWORD Times[3] = {0, 0, 0};
  DWORD Result = KavoGetTotalMediaInfo(C.databaseClient(), &Media, &Times[0], &Times[1], &Times[2]);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  unsigned H[3], M[3], S[3];
  for (int I = 0; I < 3; ++I) {
    unsigned Seconds = Times[I] / 1000;
    H[I] = Seconds / 3600;
    M[I] = Seconds / 60 % 60;
    S[I] = Seconds % 60;
  }
  sendFormat(C, "MediaInfo:%lld %lld %u:%u:%u %u:%u:%u %u:%u:%u", (long long)Media.TotalBytes,
             (long long)Media.FreeBytes, H[0], M[0], S[0], H[1], M[1], S[1], H[2], M[2], S[2]);
}

} // namespace tvserver
