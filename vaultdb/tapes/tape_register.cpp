#include "vaultdb/tapes/tape_register.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_slots.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"
#include "lookup/qualtab/qualtab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vaultdb {

static constexpr size_t TapeNameMax = 256;
static constexpr size_t CreatorMax = 64;

DWORD chooseRecordFilePath(uint32_t FolderID, uint32_t CapsuleID, std::string &Path) {
  std::string Directory;
  if (DWORD Result = folderDirectory(FolderID, Directory))
    return Result;
  char Stem[16];
  std::snprintf(Stem, sizeof Stem, "%04u", unsigned(CapsuleID % 10000));
  Path = Directory + "\\" + Stem + ".SVD";
  for (char Letter = 'a'; Letter <= 'z' && tableStore().exists(Path); ++Letter)
    Path = Directory + "\\" + Stem + Letter + ".SVD";
  return KAVO_OK;
}

namespace {

// Where a new tape goes: the central cabinet ID, the folder and the
// cabinet's number within the folder.
struct Destination {
  uint32_t CentralID = 0;
  uint32_t FolderID = 0;
  uint32_t Number = 0;
};

DWORD findDestination(HWND Window, uint32_t CabinetID, Destination &Where) {
  if (CabinetID == 1) {
    // Cabinet 1 ("alias") stands for the default cabinet.
    FolderTableHeader Header;
    if (DWORD Result = readFolderHeader(Header))
      return Result;
    Where.FolderID = Header.DefaultFolder;
    Where.Number = Header.DefaultCabinet;
    DWORD Central = 0;
    if (DWORD Result = KavoGetDefaultCabinet(Window, &Central))
      return Result;
    Where.CentralID = Central;
    return KAVO_OK;
  }
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (DWORD Result = readCentralCabinet(CabinetID, Record))
    return Result;
  Where.CentralID = CabinetID;
  Where.FolderID = uint32_t(Record.FolderID);
  Where.Number = uint32_t(Record.Number);
  return KAVO_OK;
}

void copyText(char *Field, size_t FieldSize, const char *Text) {
  std::memset(Field, 0, FieldSize);
  std::memcpy(Field, Text, std::min(std::strlen(Text), FieldSize - 1));
}

void guidToText(const GUID &Guid, char Text[37]) { _KavoGuidText(Guid, Text); }

// Steps under the tape and cabinet locks: the tape ID, the capsule entry,
// the record file, the table record and the cabinet membership.
DWORD registerLocked(HWND Window, const Destination &Where, TapeFields &Fields, uint32_t Type, DWORD *TapeID) {
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  uint32_t Id = 0;
  if (DWORD Result = takeTapeSlot(Header, Type, false, Id))
    return Result;
  *TapeID = Id;
  Fields.TapeID = int32_t(Id);
  if (Type == 1)
    Fields.Status = TapeStatusRecorded; // a list tape needs no recording

  uint32_t Predicted = 0;
  if (DWORD Result = nextCapsuleID(Where.FolderID, Predicted))
    return Result;
  std::string RecordPath;
  if (DWORD Result = chooseRecordFilePath(Where.FolderID, Predicted, RecordPath))
    return Result;
  // The entry is made before the files that carry its ID, so that the ID
  // written is the one the list handed out, even if a folder refresh added
  // an entry in between.
  uint32_t CapsuleID = 0;
  if (DWORD Result = addCapsuleEntry(Where.FolderID, RecordPath, CapsuleID))
    return Result;
  Fields.FolderID = int32_t(Where.FolderID);
  Fields.CabinetID = int32_t(Where.Number);
  Fields.VideoCapsuleID = int32_t(CapsuleID);

  // The record file carries the same fields as the table record, the type
  // and status included, so that a folder read again elsewhere brings the
  // tape back as the kind of tape it is.
  RecordFileContent Content;
  Content.Fields = Fields;
  if (DWORD Result = writeRecordFile(RecordPath, Content))
    return Result;

  // The record before the index mark: a kill between the two leaves a
  // filled record in a slot still free, never a used slot without record.
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  if (DWORD Result = writeTapeRecord(*File, Id, Fields))
    return Result;
  if (DWORD Result = writeTapeTableHeader(*File, Header))
    return Result;
  File.reset();
  // The tape is there now: the create has succeeded. A member left by an
  // interrupted delete of the same ID already names it; a list that cannot
  // be written is put right by the first client's check.
  addCabinetMember(Where.CentralID, Id);
  return KAVO_OK;
}

} // namespace

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoRegisterTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator,
                        DWORD Type, DWORD Quality, const GUID *Uid) {
  if (!TapeID || !Name)
    return KAVO_E_MISSING;
  *TapeID = 0;
  if (!Creator)
    Creator = "";
  if (DWORD Result = checkName(Name, TapeNameMax, false, 0))
    return Result;
  if (std::strlen(Creator) > CreatorMax)
    return KAVO_E_CREATOR_TOO_LONG;
  if (Type != 0 && Type != 1)
    return KAVO_E_BAD_TAPE_TYPE;
  if (Type == 0 && QualtabGetMuxBitrate(int(Quality)) < 0)
    return KAVO_E_NO_MUX_BITRATE;

  Destination Where;
  if (DWORD Result = findDestination(Window, CabinetID, Where))
    return Result;
  FolderRecord Folder;
  if (DWORD Result = readFolderRecord(Where.FolderID, Folder))
    return Result;
  if (Folder.IsReadOnly == 1)
    return KAVO_E_FOLDER_LABEL_READ_ONLY;

  TapeFields Fields;
  copyText(Fields.TapeName, sizeof Fields.TapeName, Name);
  copyText(Fields.CreatorName, sizeof Fields.CreatorName, Creator);
  Fields.Type = int32_t(Type);
  Fields.TapelibID = int32_t(Where.CentralID);
  KavoDateParts Now = nowDateParts();
  Now.Fraction = 0;
  Fields.RecDate = Now;
  Fields.LastModifiedDate = Now;
  Fields.Quality = int32_t(Quality);
  // The UID goes into the record and the record file with everything else:
  // one write each, nothing to mirror afterwards.
  if (Uid)
    guidToText(*Uid, Fields.UID);
  else if (DWORD Result = _KavoNewGuidText(Window, Fields.UID))
    return Result;

  // Every field must fit its columns before anything is written: a quality
  // or cabinet ID too wide for the record is refused here, not after the
  // capsule entry and the record file exist.
  TapeFields Probe = Fields;
  Probe.TapeID = int32_t(TapeSlotCount);
  Probe.FolderID = int32_t(Where.FolderID);
  Probe.CabinetID = int32_t(Where.Number);
  Probe.VideoCapsuleID = int32_t(CapsuleSlotCount);
  KavoTapeRecord Encoded;
  if (!encodeTapeRecord(Probe, Encoded))
    return KAVO_E_TABLE_DAMAGED;

  {
    TableLockGuard TapeLock(LockTape);
    if (!TapeLock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    TableLockGuard CabinetLock(LockTapelib);
    if (!CabinetLock.Taken())
      return KAVO_E_TAPELIB_LOCK_TIMEOUT;
    if (DWORD Result = registerLocked(Window, Where, Fields, Type, TapeID))
      return Result;
  }
  // Pieces of an earlier tape of the same ID must not join the new one.
  _KavoDeleteSuffixFiles(Window, *TapeID);
  return _KavoBroadcast(Window, KAVO_BC_TAPE_CREATED, *TapeID);
}

namespace vaultdb {
namespace {

bool dateIsSet(const KavoDateParts &Date) { return Date.Year != 0 && Date.Month != 0 && Date.Day != 0; }

bool isDigestText(std::string_view Text) {
  return Text.size() == TapePasswordDigestLength &&
         Text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The record of a tape read from its record file, as the table keeps it.
DWORD fieldsFromFile(const TapeInfo &Tape, uint32_t FolderID, uint32_t CabinetNumber, TapeFields &Fields) {
  TapeFields Read;
  tapeFieldsFromInfo(Tape, Read);
  Fields = TapeFields{};
  std::memcpy(Fields.TapeName, Read.TapeName, sizeof Fields.TapeName);
  std::memcpy(Fields.CreatorName, Read.CreatorName, sizeof Fields.CreatorName);
  Fields.Type = Read.Type;
  uint32_t Central = 0;
  if (DWORD Result = cabinetByLocation(FolderID, CabinetNumber, Central))
    return Result;
  Fields.TapelibID = int32_t(Central);
  Fields.RecDate = Read.RecDate;
  Fields.LastModifiedDate = Read.LastModifiedDate;
  Fields.Quality = Read.Quality;
  Fields.MovieSize = Read.MovieSize;
  Fields.IndexSize = Read.IndexSize;
  Fields.Length = Read.Length;
  std::memcpy(Fields.Caption, Read.Caption, sizeof Fields.Caption);
  Fields.Channel = Read.Channel;
  Fields.NotPlayed = Read.NotPlayed;
  Fields.ReadOnly = Read.ReadOnly;
  Fields.BestScene = Read.BestScene;
  Fields.Bookmark = Read.Bookmark;
  Fields.LastPlayed = Read.LastPlayed;
  if (Read.TapePassword[0] != '\0') {
    // Files of this library hold the digest; a file written elsewhere with
    // a password in the clear does not bring it into the table as such.
    std::string_view Password(Read.TapePassword);
    std::string Digest = isDigestText(Password) ? std::string(Password) : tapePasswordDigest(Password);
    std::memcpy(Fields.TapePassword, Digest.data(), Digest.size());
    Fields.TapePassword[Digest.size()] = '\0';
  }
  if (dateIsSet(Read.LastPlayedDate))
    Fields.LastPlayedDate = Read.LastPlayedDate;
  if (dateIsSet(Read.DeleteDate))
    Fields.DeleteDate = Read.DeleteDate;
  return KAVO_OK;
}

// The Status field of a record file rewritten in place.
void mirrorStatus(uint32_t FolderID, const char *RecordFileName, uint32_t Status) {
  std::string Directory;
  if (folderDirectory(FolderID, Directory) != 0)
    return;
  std::string Path = Directory + "\\" + RecordFileName, Block;
  if (readRecordBlock(Path, Block) != 0)
    return;
  Block[offsetof(KavoTapeRecord, Status)] = char('0' + Status % 10);
  writeRecordBlock(Path, Block);
}

} // namespace
} // namespace vaultdb

DWORD _KavoRegisterFoundCapsule(HWND, DWORD *TapeID, TapeInfo *Tape, DWORD FolderID, DWORD CabinetNumber,
                                const char *RecordFileName, DWORD *Found, DWORD WantIdOne, DWORD Genre,
                                DWORD Subgenre) {
  if (!TapeID || !Tape || !RecordFileName || !Found)
    return KAVO_E_MISSING;
  *TapeID = 0;
  TapeFields Fields;
  if (DWORD Result = fieldsFromFile(*Tape, FolderID, CabinetNumber, Fields))
    return Result;
  Fields.GenreCode = int32_t(Genre);
  Fields.SubgenreCode = int32_t(Subgenre);
  uint32_t Type = uint32_t(Fields.Type);

  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TableLockGuard CabinetLock(LockTapelib);
  if (!CabinetLock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  uint32_t Id = 0;
  if (DWORD Result = takeTapeSlot(Header, Type, WantIdOne != 0 && Type == 0, Id))
    return Result;
  Fields.TapeID = int32_t(Id);
  Fields.Status = int32_t(Tape->Status);

  bool InList = false;
  uint32_t CapsuleID = 0;
  if (DWORD Result = findCapsuleEntry(FolderID, RecordFileName, InList, CapsuleID))
    return Result;
  if (InList)
    *Found = 1;
  else if (DWORD Result = nextCapsuleID(FolderID, CapsuleID))
    return Result;

  Fields.cStatus = Tape->cStatus;
  Fields.AssignedTotalMovieSize = Tape->assignedTotalMovieSize;
  Fields.AssignedTotalIndexInfoSize = Tape->assignedTotalIndexInfoSize;
  Fields.FolderID = int32_t(FolderID);
  Fields.CabinetID = int32_t(CabinetNumber);
  Fields.VideoCapsuleID = int32_t(CapsuleID);
  std::memcpy(Fields.UID, Tape->UID, sizeof Fields.UID);
  Fields.UID[sizeof Fields.UID - 1] = '\0';
  bool WasWriting = Tape->Status == TapeStatusWriting;
  if (WasWriting) {
    // A recording that was never closed.
    Tape->Status = Type == 0 ? TapeStatusDamaged : TapeStatusRecorded;
    Fields.Status = int32_t(Tape->Status);
  }
  KavoTapeRecord Probe;
  if (!encodeTapeRecord(Fields, Probe))
    return KAVO_E_TABLE_DAMAGED;
  // A member already there was left by an interrupted delete of this ID.
  if (DWORD Result = addCabinetMember(uint32_t(Fields.TapelibID), Id); Result && Result != KAVO_E_RECORD_DAMAGED)
    return Result;
  // The record before the index mark: a kill between the two leaves a
  // filled record in a slot still free, never a used slot without record.
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  if (DWORD Result = writeTapeRecord(*File, Id, Fields))
    return Result;
  if (DWORD Result = writeTapeTableHeader(*File, Header))
    return Result;
  File.reset();
  *TapeID = Id;
  if (WasWriting)
    mirrorStatus(FolderID, RecordFileName, Tape->Status);
  return KAVO_OK;
}

DWORD _KavoRefreshTapeRecord(HWND, DWORD TapeID, const TapeInfo *Tape, DWORD FolderID, DWORD CabinetNumber,
                             DWORD CapsuleID, DWORD Genre, DWORD Subgenre, const char *UID, DWORD Status,
                             DWORD PlayCounter, DWORD NotPlayed) {
  if (!Tape || !UID)
    return KAVO_E_MISSING;
  if (TapeID == 0 || TapeID > TapeSlotCount)
    return KAVO_E_BAD_TAPE_ID;
  TapeFields Fields;
  if (DWORD Result = fieldsFromFile(*Tape, FolderID, CabinetNumber, Fields))
    return Result;
  Fields.PlayCounter = int32_t(PlayCounter & 0xFFFF);
  Fields.NotPlayed = int32_t(NotPlayed);
  Fields.Status = int32_t(Status);
  std::memset(Fields.UID, 0, sizeof Fields.UID);
  std::memcpy(Fields.UID, UID, strnlen(UID, sizeof Fields.UID - 1));
  Fields.GenreCode = int32_t(Genre);
  Fields.SubgenreCode = int32_t(Subgenre);

  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TableLockGuard CabinetLock(LockTapelib);
  if (!CabinetLock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  Fields.TapeID = int32_t(TapeID);
  Fields.cStatus = Tape->cStatus;
  Fields.AssignedTotalMovieSize = Tape->assignedTotalMovieSize;
  Fields.AssignedTotalIndexInfoSize = Tape->assignedTotalIndexInfoSize;
  Fields.FolderID = int32_t(FolderID);
  Fields.CabinetID = int32_t(CabinetNumber);
  Fields.VideoCapsuleID = int32_t(CapsuleID);
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  return writeTapeRecord(*File, TapeID, Fields);
}
