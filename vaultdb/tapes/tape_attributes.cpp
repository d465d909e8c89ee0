// The course every tape attribute setter shares, and the setters whose
// course differs from it: name, memo, length, write protection, password.
#include "vaultdb/tapes/tape_attributes.h"

#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_ids.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/remote_tapes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <string>
#include <string_view>

namespace vaultdb {

TapePlace placeOfTape(DWORD TapeID) {
  if (serverNumberOf(TapeID) != 0)
    return TapePlace::Server;
  if (TapeID >= 1 && TapeID <= KAVO_LOCAL_TAPE_ID_MAX)
    return TapePlace::Local;
  char Letter = 0;
  return _KavoTapeIDToDrive(TapeID, &Letter) ? TapePlace::Removable : TapePlace::Invalid;
}

DWORD checkTapeFolder(DWORD TapeID) {
  uint32_t Status = 0, IsReadOnly = 0;
  if (DWORD Result = tapeFolderFlags(TapeID, Status, IsReadOnly))
    return Result;
  if (Status == 2)
    return KAVO_E_FOLDER_DEMO;
  if (IsReadOnly)
    return KAVO_E_FOLDER_LABEL_READ_ONLY;
  return KAVO_OK;
}

// Writes the record file from the table record; Memo, when given, replaces
// the memo the file holds now.
static DWORD writeMirror(HWND Window, DWORD TapeID, const std::string *Memo) {
  // Read and written under one hold of the tape lock: no other change of
  // the tape can fall between and be lost.
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
    return Result;
  DWORD Result = KAVO_OK;
  std::string Path;
  if (Memo && !setTapeText(Tape->Memo, *Memo))
    Result = KAVO_E_NO_MEMORY;
  if (!Result)
    Result = tapeRecordFilePath(TapeID, Path);
  if (!Result)
    Result = _KavoWriteTapeRecordFile(Window, Path.c_str(), Tape);
  freeTapeInfo(Tape);
  return Result;
}

DWORD mirrorRecordFile(HWND Window, DWORD TapeID) { return writeMirror(Window, TapeID, nullptr); }

// Writes the record file from Fields, a record not yet in the table, with
// the memo the file holds now.
static DWORD mirrorFields(DWORD TapeID, const TapeFields &Fields) {
  std::string Memo, Path;
  if (DWORD Result = readTapeMemo(TapeID, Memo))
    return Result;
  if (DWORD Result = tapeRecordFilePath(TapeID, Path))
    return Result;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = tapeInfoFromRecord(Fields, &Tape))
    return Result;
  DWORD Result = setTapeText(Tape->Memo, Memo) ? _KavoWriteTapeRecordFile(nullptr, Path.c_str(), Tape)
                                               : DWORD(KAVO_E_NO_MEMORY);
  freeTapeInfo(Tape);
  return Result;
}

DWORD setLocalAttribute(HWND Window, DWORD TapeID, const AttributeRule &Rule, const AttributeChange &Change) {
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  // The two copies change under one hold of the tape lock and in one
  // order: the record file first, then the table. A kill between the two
  // leaves the new value in the file, the copy that a folder refresh
  // brings back into the table; the other order would let a refresh bring
  // the old value back.
  DWORD Mirror = KAVO_OK;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    // Whether the tape is there and its folder takes changes is asked under
    // the same hold: a delete in between would leave this call changing a
    // freed slot, whose blank record names no capsule (15008) or folder.
    if (DWORD Result = tapeSlotUsed(TapeID))
      return Result;
    if (Rule.FolderChecks)
      if (DWORD Result = checkTapeFolder(TapeID))
        return Result;
    TapeFields Fields;
    if (DWORD Result = readTapeFields(TapeID, Fields))
      return Result;
    if (DWORD Refused = Change(Fields))
      return Refused;
    if (Rule.Stamp)
      Fields.LastModifiedDate = nowDateParts();
    KavoTapeRecord Probe;
    if (!encodeTapeRecord(Fields, Probe))
      return KAVO_E_TABLE_DAMAGED;
    Mirror = mirrorFields(TapeID, Fields);
    if (Mirror && Rule.OnMirrorFailure == MirrorFailure::Stops)
      return Mirror;
    if (DWORD Result = updateTapeRecord(TapeID, [&Fields](TapeFields &Stored) {
          Stored = Fields;
          return DWORD(KAVO_OK);
        }))
      return Result;
  }
  if (Rule.Notice == 0)
    return Mirror;
  return _KavoBroadcast(Window, Rule.Notice, TapeID);
}

} // namespace vaultdb

using namespace vaultdb;

// The memo is free text: its line breaks and tabs stay, every other control
// character is refused as in names.
static DWORD checkMemo(std::string_view Memo) {
  if (Memo.size() > RecordFileMemoMax)
    return KAVO_E_MEMO_TOO_LONG;
  for (unsigned char C : Memo)
    if ((C < 0x20 && C != '\r' && C != '\n' && C != '\t') || C == 0x7F)
      return KAVO_E_NAME_BLANK;
  return KAVO_OK;
}

// A tape that someone records, plays or reads keeps its name and password.
static DWORD checkNotOpen(const TapeFields &Fields) {
  if (Fields.Status == TapeStatusWriting)
    return KAVO_E_TAPE_BEING_RECORDED;
  if (Fields.PlayCounter != 0)
    return KAVO_E_TAPE_BEING_PLAYED;
  if (Fields.ReadCounter != 0)
    return KAVO_E_TAPE_READ_OR_LISTED;
  return KAVO_OK;
}

DWORD KavoSetTapeName(HWND Window, DWORD TapeID, const char *Name) {
  switch (placeOfTape(TapeID)) {
  case TapePlace::Server:
    if (DWORD Result = net::remoteSetTapeName(Window, TapeID, Name))
      return Result;
    return _KavoBroadcast(Window, KAVO_BC_TAPE_NAME_CHANGED, TapeID);
  case TapePlace::Removable:
    return _KavoSetExtTapeName(Window, TapeID, Name);
  case TapePlace::Invalid:
    return KAVO_E_BAD_TAPE_ID;
  case TapePlace::Local:
    break;
  }
  std::string_view Text = Name ? Name : "";
  if (DWORD Result = checkName(Text, 256, false, 0))
    return Result;
  AttributeRule Rule{KAVO_BC_TAPE_NAME_CHANGED, true, true, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    if (DWORD Refused = checkNotOpen(Fields))
      return Refused;
    std::memcpy(Fields.TapeName, Text.data(), Text.size());
    Fields.TapeName[Text.size()] = 0;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeMemo(HWND Window, DWORD TapeID, const char *Memo) {
  switch (placeOfTape(TapeID)) {
  case TapePlace::Server:
    if (DWORD Result = net::remoteSetTapeMemo(Window, TapeID, Memo))
      return Result;
    return _KavoBroadcast(Window, KAVO_BC_TAPE_MEMO_CHANGED, TapeID);
  case TapePlace::Removable:
    return _KavoSetExtTapeMemo(Window, TapeID, Memo);
  case TapePlace::Invalid:
    return KAVO_E_BAD_TAPE_ID;
  case TapePlace::Local:
    break;
  }
  std::string Text = Memo ? Memo : "";
  if (DWORD Result = checkMemo(Text))
    return Result;
  {
    // The checks and the write under one hold of the tape lock (taken
    // again by the write), so that a delete cannot fall between them.
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = tapeSlotUsed(TapeID))
      return Result;
    if (DWORD Result = checkTapeFolder(TapeID))
      return Result;
    // The memo lives only in the record file; the table record stays as it is.
    if (DWORD Result = writeMirror(Window, TapeID, &Text))
      return Result;
  }
  return _KavoBroadcast(Window, KAVO_BC_TAPE_MEMO_CHANGED, TapeID);
}

DWORD KavoSetTapeLength(HWND Window, DWORD TapeID, DWORD Length) {
  switch (placeOfTape(TapeID)) {
  case TapePlace::Removable:
    return _KavoSetExtTapeLength(Window, TapeID, Length);
  case TapePlace::Server:
  case TapePlace::Invalid:
    return KAVO_E_BAD_TAPE_ID;
  case TapePlace::Local:
    break;
  }
  // Nine digits is all the column holds.
  if (Length > 999999999u)
    return KAVO_E_TABLE_DAMAGED;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  // Both copies under one hold of the lock, so that a writer closing the
  // tape cannot slip an older length in between.
  AttributeRule Rule{0, false, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.Length = int32_t(Length);
    return KAVO_OK;
  });
}

DWORD KavoSetTapeWriteProtected(HWND Window, DWORD TapeID, DWORD Value) {
  if (Value > 1)
    return KAVO_E_BAD_PROTECT_VALUE;
  AttributeRule Rule{KAVO_BC_TAPE_PROTECT_CHANGED, true, true, MirrorFailure::Ignored};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    // A tape due for deletion, or one still waiting for its recording,
    // cannot be protected (nor have its protection changed).
    bool HasDeleteDate = Fields.DeleteDate.Year || Fields.DeleteDate.Month || Fields.DeleteDate.Day;
    if (HasDeleteDate || Fields.Status == TapeStatusNew || Fields.Status == 4)
      return KAVO_E_TAPE_NOT_PROTECTABLE;
    Fields.ReadOnly = int32_t(Value);
    return KAVO_OK;
  });
}

DWORD KavoSetTapePassword(HWND Window, DWORD TapeID, const char *Password) {
  if (!Password)
    return KAVO_E_MISSING;
  std::string_view Text = Password;
  if (DWORD Result = checkName(Text, 16, true, DWORD(NameKind::Password)))
    return Result;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  if (DWORD Result = checkTapeFolder(TapeID))
    return Result;
  // Whether a list tape plays this one is known only from the full record.
  uint32_t ListCount = 0;
  {
    TapeInfo *Tape = nullptr;
    if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
      return Result;
    ListCount = Tape->ListTapeIDListCounter;
    freeTapeInfo(Tape);
  }
  // Only the digest is kept, never the password itself.
  std::string Digest = tapePasswordDigest(Text);
  AttributeRule Rule{KAVO_BC_TAPE_PASSWORD_CHANGED, true, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    if (Fields.Type == 1)
      return KAVO_E_BAD_TAPE_TYPE;
    if (Fields.ReadCounter != 0 || ListCount != 0)
      return KAVO_E_TAPE_READ_OR_LISTED;
    std::memcpy(Fields.TapePassword, Digest.data(), Digest.size());
    Fields.TapePassword[Digest.size()] = 0;
    return KAVO_OK;
  });
}
