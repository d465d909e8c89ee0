// The tape's UID: kept in its tape record (and so in its record file) and in
// the header of its index data, and made when a tape has none.
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/guid.h"

#include <cstring>
#include <string>

using namespace vaultdb;

namespace {

// The 36-character lower-case text of a GUID.
DWORD guidText(const GUID &Uid, std::string &Text) {
  RPC_CSTR Made = nullptr;
  if (UuidToStringA(&Uid, &Made) != RPC_S_OK || !Made)
    return KAVO_E_GUID_TEXT;
  Text = reinterpret_cast<const char *>(Made);
  RpcStringFreeA(&Made);
  return Text.size() == CapsuleUidLength ? DWORD(KAVO_OK) : DWORD(KAVO_E_GUID_TEXT);
}

bool parseGuid(const std::string &Text, GUID &Uid) {
  if (!isGuidText(Text))
    return false;
  std::string Copy = Text;
  return UuidFromStringA(reinterpret_cast<RPC_CSTR>(Copy.data()), &Uid) == RPC_S_OK;
}

DWORD localUsedTape(DWORD TapeID) {
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  // Read without the tape lock: the callers of KavoSetTapeUID hold it.
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  return Header.Index[TapeID - 1] == TapeIndexFree ? DWORD(KAVO_E_TAPE_UNUSED) : DWORD(KAVO_OK);
}

} // namespace

DWORD KavoSetTapeUID(HWND Window, DWORD TapeID, GUID Uid) {
  if (DWORD Result = localUsedTape(TapeID))
    return Result;
  std::string Text;
  if (DWORD Result = guidText(Uid, Text))
    return Result;
  if (DWORD Result = updateTapeRecord(TapeID, [&](TapeFields &Fields) -> DWORD {
        std::memcpy(Fields.UID, Text.c_str(), Text.size() + 1);
        return KAVO_OK;
      }))
    return Result;
  return mirrorRecordFile(Window, TapeID);
}

DWORD KavoGetTapeUIDFromSSX(HWND, DWORD TapeID, GUID *Uid) {
  if (!Uid)
    return KAVO_E_MISSING;
  if (DWORD Result = localUsedTape(TapeID))
    return Result;
  std::string Path, Text;
  if (DWORD Result = tapeFilePath(TapeID, "SSX", Path))
    return Result;
  DWORD Result = readCapsuleHeaderUid(Path, Text);
  if (Result == KAVO_E_MISSING)
    return KAVO_E_NO_HEADER_UID;
  if (Result)
    return Result;
  return parseGuid(Text, *Uid) ? DWORD(KAVO_OK) : DWORD(KAVO_E_NO_HEADER_UID);
}

// The header is rewritten in place: the index data keeps every other byte
// and its size, and the tape keeps its sizes and length.
DWORD KavoSetTapeUIDToSSX(HWND, DWORD TapeID, GUID Uid) {
  if (DWORD Result = localUsedTape(TapeID))
    return Result;
  TapeFields Fields;
  if (DWORD Result = readTapeFields(TapeID, Fields))
    return Result;
  // A recorder owns the index file while it writes.
  if (Fields.Status == TapeStatusWriting)
    return KAVO_E_TAPE_BEING_RECORDED;
  std::string Text, Path;
  if (DWORD Result = guidText(Uid, Text))
    return Result;
  if (DWORD Result = tapeFilePath(TapeID, "SSX", Path))
    return Result;
  return writeCapsuleHeaderUid(Path, Text);
}

DWORD KavoGetTapeUID(HWND Window, DWORD TapeID, GUID *Uid) {
  if (!Uid)
    return KAVO_E_MISSING;
  if (placeOfTape(TapeID) == TapePlace::Server)
    return KAVO_E_UID_REMOTE;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Tape))
    return Result;
  std::string Stored = Tape->UID;
  freeTapeInfo(Tape);
  if (parseGuid(Stored, *Uid))
    return KAVO_OK;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_NO_HEADER_UID;
  // One UID per tape even when two processes ask at once: the record is
  // read again and completed under the tape lock.
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeFields Fields;
  if (DWORD Result = readTapeFields(TapeID, Fields))
    return Result;
  if (parseGuid(Fields.UID, *Uid))
    return KAVO_OK;
  if (KavoGetTapeUIDFromSSX(Window, TapeID, Uid) == KAVO_OK)
    return KavoSetTapeUID(Window, TapeID, *Uid);
  GUID Made = {};
  if (CoCreateGuid(&Made) != S_OK)
    return KAVO_E_NO_GUID;
  if (DWORD Result = KavoSetTapeUID(Window, TapeID, Made))
    return Result;
  *Uid = Made;
  // A tape whose index data holds no full header yet, or whose recorder
  // owns it now, keeps its UID in the record alone.
  DWORD Result = KavoSetTapeUIDToSSX(Window, TapeID, Made);
  if (Result == KAVO_E_DATA_FILE_OPEN || Result == KAVO_E_TAPE_BEING_RECORDED)
    return KAVO_OK;
  return Result;
}
