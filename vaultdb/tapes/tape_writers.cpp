#include "vaultdb/tapes/tape_writers.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/process_token.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/recording_repair.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_record.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vaultdb {

static constexpr const char *MarkerStem = "VAULTDBWriter";
static constexpr const char *MarkerExtension = ".PID";

static std::string markerPath(uint32_t TapeID) {
  char Name[48];
  std::snprintf(Name, sizeof Name, "%s%04u%s", MarkerStem, TapeID, MarkerExtension);
  return dbPaths().Directory + "\\" + Name;
}

DWORD markTapeWriter(uint32_t TapeID) {
  const std::string &Token = processToken();
  return replaceDbFile(markerPath(TapeID), Token + "\r\n") ? DWORD(KAVO_OK) : DWORD(KAVO_E_RECORD_FILE_OPEN);
}

void clearTapeWriter(uint32_t TapeID) { tableStore().remove(markerPath(TapeID)); }

bool tapeWriterMarked(uint32_t TapeID) { return tableStore().exists(markerPath(TapeID)); }

bool recordIsOpenTape(const TapeFields &Fields, const TapeInfo &Tape) {
  // By its capsule, not its UID: a UID may be given to a tape that is open
  // (an old tape without one, a move's new tape).
  return Fields.FolderID != 0 && uint32_t(Fields.FolderID) == Tape.FolderID &&
         uint32_t(Fields.VideoCapsuleID) == Tape.VideoCapsuleID;
}

bool writerTapeStands(TapeInfo &Tape) {
  if (Tape.WriterLost)
    return false;
  if (Tape.IsLocal != 1)
    return true;
  // A write every few milliseconds (an upload, a copy in small pieces) looks
  // now and then; a recording's writes come further apart and each looks.
  uint64_t Now = GetTickCount64();
  if (Tape.WriterCheckTick != 0 && Now - Tape.WriterCheckTick < WriterCheckMs)
    return true;
  Tape.WriterCheckTick = Now;
  if (tapeWriterMarked(Tape.ID))
    return true;
  Tape.WriterLost = 1;
  return false;
}

// The token a marker holds; false when there is no marker.
static bool readMarker(uint32_t TapeID, std::string &Token) {
  auto File = openDbFile(markerPath(TapeID), OpenRead);
  if (!File)
    return false;
  char Text[128];
  uint32_t Got = 0;
  if (!File->read(0, Text, sizeof Text, Got))
    return false;
  Token.assign(Text, Got);
  while (!Token.empty() && (Token.back() == '\n' || Token.back() == '\r'))
    Token.pop_back();
  return true;
}

void clearOwnTapeWriter(uint32_t TapeID) {
  std::string Token;
  if (readMarker(TapeID, Token) && Token == processToken())
    clearTapeWriter(TapeID);
}

bool repairIfWriterGone(HWND Window, uint32_t TapeID) {
  if (TapeID == 0 || TapeID > TapeSlotCount)
    return false;
  std::string Token;
  if (!readMarker(TapeID, Token) || tokenLiveness(Token) == Liveness::Alive)
    return false;
  uint32_t Type = 0;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return false;
    // Looked at again under the lock: the writer may have closed, or
    // another process repaired the tape, meanwhile.
    std::string Again;
    if (!readMarker(TapeID, Again) || Again != Token)
      return false;
    TapeFields Fields;
    if (readTapeFields(TapeID, Fields) != 0)
      return false;
    Type = uint32_t(Fields.Type);
    bool Writing = Fields.Status == TapeStatusWriting;
    if (Writing && repairCutRecording(TapeID) != 0)
      return false;
    clearTapeWriter(TapeID);
    if (!Writing)
      return false;
  }
  // As if the writer had closed: viewers, servers and explorers read the
  // tape again and see that it ended.
  _KavoBroadcast(Window, closeNoticeCode(Type, OpenForWriting), TapeID);
  return true;
}

void repairTapesOfGoneWriters(HWND Window) {
  std::vector<uint32_t> Tapes;
  WIN32_FIND_DATA Found{};
  std::string Pattern = dbPaths().Directory + "\\" + MarkerStem + "*" + MarkerExtension;
  HANDLE Search = FindFirstFile(Pattern.c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE)
    return;
  do {
    const char *Digits = Found.cFileName + std::strlen(MarkerStem);
    if (std::strlen(Found.cFileName) > std::strlen(MarkerStem))
      Tapes.push_back(uint32_t(std::strtoul(Digits, nullptr, 10)));
  } while (FindNextFile(Search, &Found));
  FindClose(Search);
  for (uint32_t TapeID : Tapes)
    repairIfWriterGone(Window, TapeID);
}

} // namespace vaultdb
