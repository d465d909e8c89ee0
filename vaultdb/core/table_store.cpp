/*
 * Implements the table-file layer on the platform's file calls and holds the pointer to the store
 * in use. A path and a mode go through tableOpenFlags to the file creation call, and the handle
 * ends up in a PlatformTableFile whose reads and writes name their own offset. The platform store
 * holds a WriteScope around what may change the disk, so the shared write counts show it.
 * FileReplacement works one level higher, through tableStore(), so a store put in by
 * replaceTableStore receives its open, replace and remove calls as well.
 */
#include "vaultdb/core/table_store.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/write_count.h"

#include <atomic>
#include <optional>

namespace vaultdb {

// An unknown mode, such as 11, returns false and leaves Flags as it was, so the caller must not
// use Flags then.
bool tableOpenFlags(unsigned Mode, TableOpenFlags &Flags) {
  // Sharing delete access too lets a writer rename a new copy over a file
  // that a reader has open; the reader goes on reading the old copy.
  const uint32_t ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  switch (Mode) {
  case 0:
  case 8:
    Flags = {GENERIC_READ, ShareAll, OPEN_EXISTING};
    return true;
  case 1:
  case 10:
    Flags = {GENERIC_READ | GENERIC_WRITE, ShareAll, OPEN_EXISTING};
    return true;
  case 2:
    Flags = {GENERIC_READ | GENERIC_WRITE, ShareAll, OPEN_ALWAYS};
    return true;
  case 3:
  case 7:
  case 9:
    Flags = {GENERIC_WRITE, ShareAll, CREATE_ALWAYS};
    return true;
  case 4:
    // Modes 4 to 6 share reading only: the open fails while another handle has write access, and
    // until this one closes, others can neither open the file for writing nor rename a new copy
    // over it.
    Flags = {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
    return true;
  case 5:
    Flags = {GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
    return true;
  case 6:
    Flags = {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS};
    return true;
  }
  return false;
}

namespace {

class PlatformTableFile final : public TableFile {
public:
  // A file opened for writing counts as one write for as long as it is open.
  PlatformTableFile(HANDLE Opened, bool Writes, WriteKind Kind) {
    if (Writes)
      Writing.emplace(Kind);
    File.Attach(Opened);
  }
  bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) override;
  bool write(uint64_t Offset, const void *Buffer, uint32_t Length) override;
  bool size(uint64_t &Size) override;
  bool flush() override { return FlushFileBuffers(File.GetHandle()) != FALSE; }
  // Declared before File because members are destroyed in reverse order; swapped, the write would
  // count as ended while the handle was still open.
  std::optional<WriteScope> Writing; // ends after the file is closed
  CKavoFile File;
};

// One catalogue name is enough, since a move changes what lies under both names.
WriteKind kindOfMove(const std::string &From, const std::string &To) {
  return writeKindOf(From) == WriteKind::Catalogue || writeKindOf(To) == WriteKind::Catalogue ? WriteKind::Catalogue
                                                                                               : WriteKind::Other;
}

class PlatformTableStore final : public TableStore {
public:
  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override;
  bool remove(const std::string &Path) override {
    // Destroyed only after the return value is computed, so the count spans the whole call.
    WriteScope Writing(writeKindOf(Path));
    return DeleteFile(Path.c_str()) != FALSE;
  }
  bool rename(const std::string &From, const std::string &To) override {
    WriteScope Writing(kindOfMove(From, To));
    // Fails when To already exists; replace() is the call that overwrites.
    return MoveFile(From.c_str(), To.c_str()) != FALSE;
  }
  bool replace(const std::string &From, const std::string &To) override {
    WriteScope Writing(kindOfMove(From, To));
    // The write-through flag holds the call back until the move has reached the disk. No copying
    // is allowed, so both paths must lie on one volume, as a temporary beside its file does.
    return MoveFileEx(From.c_str(), To.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  bool createDirectory(const std::string &Path) override;
  bool isDirectory(const std::string &Path) override {
    DWORD Attributes = GetFileAttributes(Path.c_str());
    // The invalid value has every bit set, so testing the directory bit alone would take a missing
    // path for a folder.
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool exists(const std::string &Path) override {
    return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

} // namespace

// Moves the one file pointer the handle has, so calls on the same TableFile must not overlap.
static bool seekTo(HANDLE File, uint64_t Offset) {
  LARGE_INTEGER Distance;
  Distance.QuadPart = LONGLONG(Offset);
  return SetFilePointerEx(File, Distance, nullptr, FILE_BEGIN) != FALSE;
}

// Reaching the end is no error: in a 100-byte file, Offset 90 with Length 20 returns true with Got
// 10, and readExact then turns that into false.
bool PlatformTableFile::read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) {
  Got = 0;
  if (!seekTo(File.GetHandle(), Offset))
    return false;
  DWORD Read = 0;
  if (!ReadFile(File.GetHandle(), Buffer, Length, &Read, nullptr))
    return false;
  Got = Read;
  return true;
}

bool PlatformTableFile::write(uint64_t Offset, const void *Buffer, uint32_t Length) {
  if (!seekTo(File.GetHandle(), Offset))
    return false;
  DWORD Written = 0;
  // A short write, as on a full disk, counts as a failure even when the call itself succeeds.
  return WriteFile(File.GetHandle(), Buffer, Length, &Written, nullptr) && Written == Length;
}

bool PlatformTableFile::size(uint64_t &Size) {
  LARGE_INTEGER Value;
  if (!GetFileSizeEx(File.GetHandle(), &Value))
    return false;
  Size = uint64_t(Value.QuadPart);
  return true;
}

std::unique_ptr<TableFile> PlatformTableStore::open(const std::string &Path, unsigned Mode) {
  TableOpenFlags Flags;
  if (!tableOpenFlags(Mode, Flags))
    return nullptr;
  // Takes effect only when the open creates the file; an existing file keeps the rights it has.
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  if (!Everyone.IsValid())
    return nullptr;
  // The count begins before the file can change (a create empties it).
  const bool Writes = (Flags.Access & GENERIC_WRITE) != 0;
  const WriteKind Kind = writeKindOf(Path);
  std::optional<WriteScope> Opening;
  if (Writes)
    Opening.emplace(Kind);
  CKavoFile File;
  if (!File.Create(Path.c_str(), Flags.Access, Flags.Share, Everyone.Get(), Flags.Disposition,
                   FILE_ATTRIBUTE_NORMAL))
    return nullptr;
  // The new object begins its own count before Opening ends on return, so no stamp taken in
  // between looks settled. On the failed paths above, Opening alone ends the count.
  return std::make_unique<PlatformTableFile>(File.Detach(), Writes, Kind);
}

bool PlatformTableStore::createDirectory(const std::string &Path) {
  // No kind is given, so a new folder counts as a possible catalogue change.
  WriteScope Writing;
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  if (!Everyone.IsValid())
    return false;
  return CreateDirectory(Path.c_str(), Everyone.Get()) != FALSE;
}

static TableStore &platformStore() {
  static PlatformTableStore Platform;
  return Platform;
}

// Gives out the pointer itself by reference, so that replaceTableStore can assign to it. The
// pointer owns nothing.
static TableStore *&currentStore() {
  static TableStore *Current = &platformStore();
  return Current;
}

TableStore &tableStore() { return *currentStore(); }

bool tableStoreIsPlatform() { return currentStore() == &platformStore(); }

static std::atomic<uint64_t> &storeChanges() {
  static std::atomic<uint64_t> Changes{0};
  return Changes;
}

uint64_t tableStoreChanges() { return storeChanges().load(); }

// Store stays the caller's and must live until another is put in place. Going back to the
// platform's store raises the change count too, which also ends what was kept under the store
// before it.
TableStore *replaceTableStore(TableStore *Store) {
  storeChanges().fetch_add(1);
  TableStore *Previous = currentStore();
  currentStore() = Store ? Store : &platformStore();
  return Previous;
}

std::string replacementPath(const std::string &Path) { return Path + "~new"; }

// The parameter has been moved from by the time Temporary is built, hence this->Path; it also
// needs Path to be declared before Temporary.
FileReplacement::FileReplacement(std::string Path) : Path(std::move(Path)), Temporary(replacementPath(this->Path)) {
  File = tableStore().open(Temporary, CreateWrite);
}

// After commit(), whatever its result, File is null and nothing is left to do. Otherwise the file
// is closed first, because an open file disappears only when its last handle closes.
FileReplacement::~FileReplacement() {
  if (!File)
    return;
  File.reset();
  tableStore().remove(Temporary);
}

// Can succeed only once, since File is given up on the way. When the flush or the replacement
// fails, the old file stays as it was and the temporary is removed.
bool FileReplacement::commit() {
  if (!File)
    return false;
  bool Flushed = File->flush();
  File.reset();
  if (Flushed && tableStore().replace(Temporary, Path))
    return true;
  tableStore().remove(Temporary);
  return false;
}

bool replaceDbFile(const std::string &Path, std::string_view Bytes) {
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return false;
  // On a failed write the destructor of Replacement removes the temporary, and Path keeps its old
  // content.
  if (!Replacement.file().write(0, Bytes.data(), uint32_t(Bytes.size())))
    return false;
  return Replacement.commit();
}

} // namespace vaultdb
