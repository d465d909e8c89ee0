#include "vaultdb/copy/copy_intent.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <charconv>

namespace vaultdb {

namespace {

constexpr size_t UidLength = 36;

bool isKind(char C) { return C == 'C' || C == 'R' || C == 'M' || C == 'B'; }

// A source without a UID is written "-".
bool isUid(std::string_view Text) {
  return Text.size() == UidLength && Text.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
}

bool readNumber(std::string_view Text, uint32_t &Value) {
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc() && End == Text.data() + Text.size() && !Text.empty() && Value <= TapeSlotCount;
}

// "K source new source-uid new-uid phase [group]", phase S (started) or D
// (the source's delete has begun), group the key a group's members share.
bool parseLine(std::string_view Line, CopyIntent &Intent) {
  std::vector<std::string_view> Words;
  while (!Line.empty()) {
    size_t Space = Line.find(' ');
    Words.push_back(Line.substr(0, Space));
    Line = Space == std::string_view::npos ? std::string_view() : Line.substr(Space + 1);
  }
  if ((Words.size() != 6 && Words.size() != 7) || Words[0].size() != 1 || !isKind(Words[0][0]) ||
      (!isUid(Words[3]) && Words[3] != "-") || !isUid(Words[4]) || (Words[5] != "S" && Words[5] != "D") ||
      (Words.size() == 7 && !isUid(Words[6])))
    return false;
  if (!readNumber(Words[1], Intent.SourceID) || Intent.SourceID == 0 || !readNumber(Words[2], Intent.NewID))
    return false;
  Intent.Kind = CopyIntentKind(Words[0][0]);
  Intent.SourceUid = Words[3] == "-" ? std::string_view() : Words[3];
  Intent.NewUid = Words[4];
  Intent.Committed = Words[5] == "D";
  Intent.Group = Words.size() == 7 ? Words[6] : std::string_view();
  return true;
}

DWORD readIntents(std::vector<CopyIntent> &Intents) {
  Intents.clear();
  auto File = openDbFile(copyIntentPath(), OpenRead);
  if (!File)
    return tableStore().exists(copyIntentPath()) ? DWORD(KAVO_E_TABLE_OPEN) : DWORD(KAVO_OK);
  uint64_t Size = 0;
  if (!File->size(Size) || Size > (1u << 20))
    return KAVO_E_TABLE_READ;
  std::string Text(size_t(Size), '\0');
  if (!File->readExact(0, Text.data(), uint32_t(Size)))
    return KAVO_E_TABLE_READ;
  return parseCopyIntents(Text, Intents) ? DWORD(KAVO_OK) : DWORD(KAVO_E_TABLE_DAMAGED);
}

DWORD writeIntents(const std::vector<CopyIntent> &Intents) {
  if (Intents.empty())
    return tableStore().remove(copyIntentPath()) || !tableStore().exists(copyIntentPath()) ? DWORD(KAVO_OK)
                                                                                          : DWORD(KAVO_E_TABLE_WRITE);
  return replaceDbFile(copyIntentPath(), formatCopyIntents(Intents)) ? DWORD(KAVO_OK) : DWORD(KAVO_E_TABLE_WRITE);
}

// Puts each of Changed in place of the line with its new UID (or adds it);
// with Remove, takes those lines out. One replacement of the file, under
// the tape lock, which every process takes to change it.
DWORD changeIntents(const std::vector<CopyIntent> &Changed, bool Remove) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  std::vector<CopyIntent> Intents;
  if (DWORD Result = readIntents(Intents))
    return Result;
  for (const CopyIntent &Intent : Changed) {
    auto Same = [&](const CopyIntent &Other) { return Other.NewUid == Intent.NewUid; };
    Intents.erase(std::remove_if(Intents.begin(), Intents.end(), Same), Intents.end());
  }
  if (!Remove)
    Intents.insert(Intents.end(), Changed.begin(), Changed.end());
  return writeIntents(Intents);
}

DWORD changeIntents(const CopyIntent &Intent, bool Remove) { return changeIntents(std::vector{Intent}, Remove); }

bool slotUsed(const TapeTableHeader &Header, uint32_t TapeID) {
  return TapeID != 0 && TapeID <= TapeSlotCount && Header.Index[TapeID - 1] != TapeIndexFree;
}

// Whether the slot holds the tape with that UID (a slot taken over by
// another tape since has another). A source without a UID is known by its
// slot alone.
bool tapeHasUid(const TapeTableHeader &Header, uint32_t TapeID, const std::string &Uid, bool Source = false) {
  TapeFields Fields;
  if (!slotUsed(Header, TapeID) || readTapeRecord(TapeID, Fields) != 0)
    return false;
  return Uid.empty() ? Source : Uid == Fields.UID;
}

// The new tape of a cut operation: the ID it wrote down, while that slot
// still holds a tape of the operation (its own UID, or the source's that a
// move gave it), else the tape registered with its UID before the ID could
// be written down; 0 when there is none.
uint32_t findNewTape(const TapeTableHeader &Header, const CopyIntent &Intent) {
  if (Intent.NewID != 0 && Intent.NewID != Intent.SourceID &&
      (tapeHasUid(Header, Intent.NewID, Intent.NewUid) || tapeHasUid(Header, Intent.NewID, Intent.SourceUid)))
    return Intent.NewID;
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id)
    if (Id != Intent.SourceID && tapeHasUid(Header, Id, Intent.NewUid))
      return Id;
  return 0;
}

// Gives the source back the data files renamed to the new tape (a list
// tape's list data among them). False when one cannot be given back: the
// new tape must then keep it.
bool giveFilesBack(uint32_t SourceID, uint32_t NewID) {
  for (const char *Extension : {"MPG", "SSX", "SPB"}) {
    std::string From, To;
    if (tapeFilePath(NewID, Extension, From) != 0 || tapeFilePath(SourceID, Extension, To) != 0)
      return false;
    if (dataFileExists(From) && !dataFileExists(To) && !renameDataFile(From, To))
      return false;
  }
  return true;
}

// Settles one cut operation; true when its line may go.
bool settle(HWND Window, const CopyIntent &Intent) {
  TapeTableHeader Header;
  if (readTapeTableHeader(Header) != 0)
    return false;
  if (Intent.Committed) {
    // The new tape is complete: the move ends as it would have.
    if (tapeHasUid(Header, Intent.SourceID, Intent.SourceUid, true) && KavoDeleteTape(Window, Intent.SourceID, 1) != 0)
      return false;
    return true;
  }
  uint32_t NewID = findNewTape(Header, Intent);
  if (NewID == 0)
    return true; // killed before its tape was registered, or already taken back
  bool SourceThere = tapeHasUid(Header, Intent.SourceID, Intent.SourceUid, true);
  // Renamed data that cannot go back to its source stays with the new tape,
  // and the tape with it.
  if (Intent.Kind == CopyIntentKind::Rename && (!SourceThere || !giveFilesBack(Intent.SourceID, NewID)))
    return true;
  // A timer recording already rebound goes back to the source; one that a
  // kill left bound to both (its new record written, its old one not yet
  // removed) stays with the source, and the new tape's copy goes with it.
  if (Intent.Kind == CopyIntentKind::Rebind && SourceThere) {
    DWORD Kept = 0;
    _KavoFindReserveOfTape(Window, Intent.SourceID, &Kept);
    if (Kept == 0 && _KavoMoveReserveOfTape(Window, NewID, Intent.SourceID) != 0)
      return false;
  }
  return KavoDeleteTape(Window, NewID, 1) == 0;
}

} // namespace

std::string copyIntentPath() { return dbPaths().Directory + "\\VAULTDBCopyIntent.TRN"; }

std::string formatCopyIntents(const std::vector<CopyIntent> &Intents) {
  std::string Text;
  for (const CopyIntent &Intent : Intents) {
    Text += char(Intent.Kind);
    Text += ' ' + std::to_string(Intent.SourceID) + ' ' + std::to_string(Intent.NewID) + ' ' +
            (Intent.SourceUid.empty() ? std::string("-") : Intent.SourceUid) + ' ' + Intent.NewUid +
            (Intent.Committed ? " D" : " S") + (Intent.Group.empty() ? "" : " " + Intent.Group) + "\r\n";
  }
  return Text;
}

bool parseCopyIntents(std::string_view Text, std::vector<CopyIntent> &Intents) {
  Intents.clear();
  while (!Text.empty()) {
    size_t End = Text.find("\r\n");
    if (End == std::string_view::npos)
      return false;
    CopyIntent Intent;
    if (!parseLine(Text.substr(0, End), Intent))
      return false;
    Intents.push_back(Intent);
    Text.remove_prefix(End + 2);
  }
  return true;
}

DWORD CopyIntentRecord::begin(CopyIntentKind Kind, uint32_t SourceID, const std::string &Group) {
  TapeFields Source;
  if (DWORD Result = readTapeFields(SourceID, Source))
    return Result;
  if (UuidCreate(&NewUid) != RPC_S_OK)
    return KAVO_E_NO_GUID;
  char Uid[37] = {};
  _KavoGuidText(NewUid, Uid);
  Intent = CopyIntent{Kind, SourceID, 0, Source.UID, Uid, false, Group};
  return write();
}

DWORD CopyIntentRecord::setNewTape(uint32_t NewID) {
  Intent.NewID = NewID;
  return write();
}

DWORD CopyIntentRecord::commit() {
  Intent.Committed = true;
  return write();
}

DWORD CopyIntentRecord::uncommit() {
  Intent.Committed = false;
  return write();
}

DWORD CopyIntentRecord::write() {
  DWORD Result = changeIntents(Intent, false);
  // A failed replacement may still have landed: the line is removed at the
  // end either way.
  Written = true;
  return Result;
}

void CopyIntentRecord::end() {
  if (Written)
    changeIntents(Intent, true);
  Written = false;
}

DWORD CopyIntentGroup::add(CopyIntentKind Kind, uint32_t SourceID, CopyIntentRecord *&Member) {
  Member = nullptr;
  if (Key.empty()) {
    GUID Uid;
    if (UuidCreate(&Uid) != RPC_S_OK)
      return KAVO_E_NO_GUID;
    char Text[37] = {};
    _KavoGuidText(Uid, Text);
    Key = Text;
  }
  Members.push_back(std::make_unique<CopyIntentRecord>());
  Member = Members.back().get();
  return Member->begin(Kind, SourceID, Key);
}

DWORD CopyIntentGroup::commit() { return setCommitted(true); }

DWORD CopyIntentGroup::uncommit() { return setCommitted(false); }

DWORD CopyIntentGroup::setCommitted(bool Committed) {
  std::vector<CopyIntent> Lines;
  for (auto &Member : Members) {
    Member->Intent.Committed = Committed;
    // A failed replacement may still have landed: the lines are removed at
    // the end either way.
    Member->Written = true;
    Lines.push_back(Member->Intent);
  }
  return changeIntents(Lines, false);
}

void CopyIntentGroup::end() {
  std::vector<CopyIntent> Lines;
  for (auto &Member : Members)
    if (Member->Written) {
      Lines.push_back(Member->Intent);
      Member->Written = false;
    }
  if (!Lines.empty())
    changeIntents(Lines, true);
  Members.clear();
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoFinishCutCopies(HWND Window, DWORD FirstClient) {
  if (!FirstClient)
    return KAVO_OK;
  std::vector<CopyIntent> Intents;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readIntents(Intents))
      return Result;
  }
  // A group is settled as one: committed when any member's line is, and
  // its members taken in the reverse of the order they were begun, so the
  // lists go before the tapes they play.
  std::vector<bool> Done(Intents.size(), false);
  for (size_t I = 0; I < Intents.size(); ++I) {
    if (Done[I])
      continue;
    std::vector<size_t> Members;
    bool Committed = false;
    for (size_t J = I; J < Intents.size(); ++J)
      if (J == I || (!Intents[I].Group.empty() && Intents[J].Group == Intents[I].Group)) {
        Members.push_back(J);
        Committed = Committed || Intents[J].Committed;
        Done[J] = true;
      }
    std::vector<CopyIntent> Settled;
    for (auto It = Members.rbegin(); It != Members.rend(); ++It) {
      CopyIntent Member = Intents[*It];
      Member.Committed = Committed;
      if (settle(Window, Member))
        Settled.push_back(Intents[*It]);
    }
    if (!Settled.empty())
      changeIntents(Settled, true);
  }
  return KAVO_OK;
}
