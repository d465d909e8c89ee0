// The file system as the table-file layer sees it: open a table file in one
// of the database's open modes, read and write it at offsets, delete, rename
// and make folders. The library's own store goes to the platform's files;
// tests put a store of their own in its place to inject faults and crashes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vaultdb {

// Open modes (access / sharing / disposition):
//   0, 8   read        / read+write / open existing
//   1, 10  read+write  / read+write / open existing
//   2      read+write  / read+write / open or create
//   3,7,9  write       / read+write / create or truncate
//   4      read        / read       / open existing
//   5      write       / read       / open existing
//   6      write       / read       / create or truncate
// Every file is opened so that a file made by one user can be rewritten by
// another (full access for everyone, where the platform has such rights).
enum TableOpenMode : unsigned {
  OpenRead = 0,
  OpenReadWrite = 1,
  OpenOrCreate = 2,
  CreateWrite = 3,
  OpenReadExclusive = 4,
  OpenWriteExclusive = 5,
  CreateWriteExclusive = 6,
  OpenRead8 = 8,
  CreateWrite9 = 9,
  OpenReadWrite10 = 10,
};

class TableFile {
public:
  virtual ~TableFile() = default;
  // Reads up to Length bytes at Offset; Got is how many arrived (fewer at the
  // end of the file). False on a read error.
  virtual bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) = 0;
  // Writes all Length bytes at Offset, or fails.
  virtual bool write(uint64_t Offset, const void *Buffer, uint32_t Length) = 0;
  virtual bool size(uint64_t &Size) = 0;
  // Makes what was written reach the disk before the file is renamed over
  // another one (a rename may otherwise land before the data).
  virtual bool flush() { return true; }

  // Reads exactly Length bytes or fails.
  bool readExact(uint64_t Offset, void *Buffer, uint32_t Length) {
    uint32_t Got = 0;
    return read(Offset, Buffer, Length, Got) && Got == Length;
  }
};

class TableStore {
public:
  virtual ~TableStore() = default;
  // Null when the file cannot be opened in that mode (or the mode is unknown).
  virtual std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) = 0;
  virtual bool remove(const std::string &Path) = 0;
  virtual bool rename(const std::string &From, const std::string &To) = 0;
  // Renames From over To, replacing it in one step: a reader sees the old
  // file or the new one, never neither.
  virtual bool replace(const std::string &From, const std::string &To) = 0;
  // Creates one folder level with full access for everyone; true when made.
  virtual bool createDirectory(const std::string &Path) = 0;
  virtual bool isDirectory(const std::string &Path) = 0;
  virtual bool exists(const std::string &Path) = 0;
  // Asked before each call the data path makes on a tape's data files
  // (open, write, cut, delete), which go to the platform's files directly;
  // false makes that call fail. The platform's store lets every call
  // through; a test's store stops a recording at any of its steps with it.
  virtual bool admitDataCall() { return true; }
};

// The store every table operation uses.
TableStore &tableStore();
// True while that is the platform's store, whose writes the machine-wide
// write stamp counts (a test's store counts nothing: nothing read through
// it may be kept).
bool tableStoreIsPlatform();
// How many times a store was put in place: what was kept under one store
// means nothing after another wrote the tables uncounted.
uint64_t tableStoreChanges();
// Puts Store in place (null: the platform's again); returns the one before.
// Only for tests, while no table operation runs.
TableStore *replaceTableStore(TableStore *Store);

// Opens a table file in one of the modes above through the current store;
// null when it cannot be opened (no handle is left behind).
inline std::unique_ptr<TableFile> openDbFile(const std::string &Path, unsigned Mode) {
  return tableStore().open(Path, Mode);
}

// A file rewritten as a whole so that a kill at any moment leaves either
// its old or its new content, never a torn or empty one: the bytes go to a
// temporary beside it ("name~new"), which is flushed and renamed over the
// file by commit(). A replacement that is not committed removes its
// temporary; one left by a killed process is overwritten by the next.
class FileReplacement {
public:
  explicit FileReplacement(std::string Path);
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;

  // False when the temporary could not be made.
  bool opened() const { return File != nullptr; }
  TableFile &file() { return *File; }
  // Flushes and closes the temporary and renames it over the file.
  bool commit();

private:
  std::string Path;
  std::string Temporary;
  std::unique_ptr<TableFile> File;
};

// The temporary a replacement of Path writes.
std::string replacementPath(const std::string &Path);

// Replaces the whole content of Path with Bytes (see FileReplacement).
bool replaceDbFile(const std::string &Path, std::string_view Bytes);

// Access, sharing and disposition of a mode, as the platform store passes
// them to CreateFile; false for an unknown mode.
struct TableOpenFlags {
  uint32_t Access;
  uint32_t Share;
  uint32_t Disposition;
};
bool tableOpenFlags(unsigned Mode, TableOpenFlags &Flags);

} // namespace vaultdb
