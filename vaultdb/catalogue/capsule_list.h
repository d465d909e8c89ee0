// The capsule list of a recording folder, "VAULTDBVideoCapsuleList.SVD" in
// the folder's "VAULTDB" directory: a 4096-byte header (the count of used
// entries, the capsule ID handed out last, and an index of 1000 characters,
// 'U' used and '-' free) and 1000 records of 5120 bytes, the record of
// capsule ID n at 4096 + (n - 1) * 5120. Each record names the capsule's
// record file and the other capsules of the folder it is linked with.
//
// Each folder's list is guarded across processes by its own named mutex
// (folder f: "Global\VAULTDBVideoCapsuleList" and the digit f - 1; folder 0,
// the database root, shares folder 1's). Callers that register tapes hold
// the tape and cabinet locks first; the list mutex comes after them.
#pragma once

#include "vaultdb/core/record_codec.h"

#include "platform/kernel/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

inline constexpr uint32_t CapsuleListHeaderSize = 4096;
inline constexpr uint32_t CapsuleRecordSize = 5120;
inline constexpr uint32_t CapsuleSlotCount = 1000;
inline constexpr uint64_t CapsuleListSize = CapsuleListHeaderSize + uint64_t(CapsuleSlotCount) * CapsuleRecordSize;
inline constexpr size_t CapsuleFileNameMax = 256;
inline constexpr size_t CapsuleReferenceMax = 1025;
inline constexpr const char *CapsuleListVersion = "03.00.00.020222";
inline constexpr const char *CapsuleListFileName = "VAULTDBVideoCapsuleList.SVD";

inline constexpr char CapsuleIndexFree = '-';
inline constexpr char CapsuleIndexUsed = 'U';

// One record, decoded:
//   cols 0-3       VideoCapsuleID  "%04d"
//   cols 5-7       length of FileName "%03d", cols 9-264 FileName (blank-padded)
//   cols 266-269   reference count "%04d"
//   cols 271-1295  references: capsule IDs of the folder, each followed by ':'
//   cols 1297-5113 '#', cols 5114-5117 VideoCapsuleID again, then CR LF
// A blank record has ID 0, an empty name, count 0 and no references.
struct CapsuleEntry {
  int32_t CapsuleID = 0;
  char FileName[CapsuleFileNameMax + 1] = {};
  int32_t ReferenceCount = 0;
  char References[CapsuleReferenceMax + 1] = {};
  int32_t TrailerID = 0;
};

struct CapsuleListHeader {
  uint32_t CurrentCount = 0;
  uint32_t PrevCreated = 0;
  std::string Index = std::string(CapsuleSlotCount, CapsuleIndexFree);
};

const RecordLayout &capsuleRecordLayout();

// The 4096-byte header block; empty when the values do not fit (a count
// above 1000, an index of another length).
std::string buildCapsuleListHeader(const CapsuleListHeader &Header);
// 15003 when a key, its number or the index is missing or out of range.
DWORD parseCapsuleListHeader(std::string_view Block, CapsuleListHeader &Header);

// The 5120 bytes of Entry; false when a field would not fit its columns (a
// file name over 256 bytes, references over 1025, a number too wide).
bool encodeCapsuleRecord(const CapsuleEntry &Entry, std::string &Record);
// A name an entry may carry: a plain record-file name ("0001.SVD"), with no
// directory, drive or separator and a stem that is not only dots. An entry
// with another name is damaged and refused on reading and writing.
bool isCapsuleFileName(std::string_view Name);
bool decodeCapsuleRecord(std::string_view Record, CapsuleEntry &Entry);

// The first free position of Index from PrevCreated on to the end, then from
// WrapFrom up to PrevCreated; -1 when none. The capsule list wraps from 0;
// the tape table from 1, so that tape ID 1 is given only when asked for.
int searchFreeSlot(std::string_view Index, uint32_t PrevCreated, uint32_t WrapFrom);

// The folder's directory "%c:\%s" (folder 0: the database root); codes of
// the folder and drive reads.
DWORD folderDirectory(uint32_t FolderID, std::string &Directory);
DWORD capsuleListPath(uint32_t FolderID, std::string &Path);

// Holds the capsule-list mutex of a folder for its lifetime (15000 ms).
class CapsuleListLock {
public:
  explicit CapsuleListLock(uint32_t FolderID);
  ~CapsuleListLock();
  CapsuleListLock(const CapsuleListLock &) = delete;
  CapsuleListLock &operator=(const CapsuleListLock &) = delete;
  // 0, or 9001 when the mutex was not obtained.
  DWORD Result() const { return m_Result; }

private:
  int m_Index;
  DWORD m_Result;
};

// Writes a new list (empty header, 1000 blank records), replacing any file;
// 7004 when it cannot be created, 15007 when a write fails.
DWORD createCapsuleList(uint32_t FolderID);
// Makes the list when it is missing; with ReadHeader reads an existing one's
// header as a check.
DWORD ensureCapsuleList(uint32_t FolderID, bool ReadHeader);

// 15001 missing, 15002 short, 15003 damaged; 9001.
DWORD readCapsuleListHeader(uint32_t FolderID, CapsuleListHeader &Header);

// The entry of CapsuleID (1 to 1000, else 15008): 15001, 15002, 15003, 9001.
DWORD readCapsuleEntry(uint32_t FolderID, uint32_t CapsuleID, CapsuleEntry &Entry);
// The same for a caller that holds the folder's directory already (as
// folderDirectory gives it), so the folder and drive tables are not read
// again for it.
DWORD readCapsuleEntryIn(uint32_t FolderID, const std::string &Directory, uint32_t CapsuleID, CapsuleEntry &Entry);
// The folder's directory and the capsule's entry together, as folderDirectory
// and readCapsuleEntryIn give them (with their codes); kept between calls
// while no process writes the catalogue (capsule_places.h).
DWORD capsuleDirectoryAndEntry(uint32_t FolderID, uint32_t CapsuleID, std::string &Directory, CapsuleEntry &Entry);
// Writes Entry at its CapsuleID under the folder's mutex: 9001, 14001 (the
// list cannot be opened), 15007, 15008; 7014 when a field does not fit.
DWORD writeCapsuleEntry(uint32_t FolderID, const CapsuleEntry &Entry);

// The ID the next added entry gets (as long as nobody adds one in between);
// 1005 when the list is full.
DWORD nextCapsuleID(uint32_t FolderID, uint32_t &CapsuleID);
// A new entry naming the file of RecordFilePath (its name and extension,
// without directory); 1005, 14001, 15007, 11002 for a name over 256 bytes.
DWORD addCapsuleEntry(uint32_t FolderID, const std::string &RecordFilePath, uint32_t &CapsuleID);
// Frees the entry: index '-', count lowered, blank record; 14001, 15007.
DWORD removeCapsuleEntry(uint32_t FolderID, uint32_t CapsuleID);
// Whether a used entry names the file of RecordFilePath, byte for byte.
DWORD findCapsuleEntry(uint32_t FolderID, const std::string &RecordFilePath, bool &Found, uint32_t &CapsuleID);

// "%c:\%s\%s.%s" of the capsule's stem (its entry's file name without
// extension) with Extension; 15008 when the entry names no file.
DWORD capsuleFilePath(uint32_t FolderID, uint32_t CapsuleID, std::string_view Extension, std::string &Path);
// The same path from an entry already read and its folder's directory.
DWORD capsuleFilePathIn(const std::string &Directory, const CapsuleEntry &Entry, std::string_view Extension,
                        std::string &Path);

// The tape whose record holds (FolderID, CapsuleID), under the tape lock:
// 15009 when none, 9003.
DWORD tapeOfCapsule(uint32_t FolderID, uint32_t CapsuleID, uint32_t &TapeID);
// Whether the files of CapsuleID's entry are another tape's as well: some
// tape other than TapeID holds a capsule of the folder, CapsuleID itself or
// an entry naming the same record file (names compare without case). The
// list is a file of the folder that anyone may have edited, so a delete
// asks this before it removes what the entry names. The caller holds the
// tape lock. Codes of the tape table and capsule list reads.
DWORD capsuleFilesShared(uint32_t FolderID, uint32_t CapsuleID, uint32_t TapeID, bool &Shared);
// The tape's VideoCapsuleID (0 when the tape cannot be read, with that code).
DWORD capsuleOfTape(uint32_t TapeID, uint32_t &CapsuleID);

// The names of the record files ("*.SVD") directly in Directory; none when
// the directory cannot be read.
std::vector<std::string> recordFilesIn(const std::string &Directory);

} // namespace vaultdb

// Set-up: makes the capsule list of every used folder whose list is missing
// (the first client also reads each existing header as a check); a folder
// whose directory cannot be reached is passed over.
DWORD _KavoCheckCapsuleList(HWND Window, DWORD FirstClient);

// Registers again every capsule whose record file ("*.SVD") lies in a folder
// that comes back with its catalogue (KavoAddFolder of a known folder, the
// demo folder): a tape record each, in the cabinet its file names (or the
// folder's first cabinet when the file came from another folder and the
// list does not name it), joined to its capsule-list entry, which is made
// when missing. Demo asks for tape ID 1 where it is free. A file that cannot
// be read is passed over; a failed registration ends the call with its code.
DWORD _KavoReRegisterFolderCapsules(HWND Window, DWORD FolderID, DWORD Demo);
