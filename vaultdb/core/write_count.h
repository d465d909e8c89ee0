// The machine-wide count of the database's table writes. Every write
// through the table store (a file opened for writing, for as long as it is
// open, and each delete, rename, replacement and new folder) counts once
// when it begins and once when it ends, in memory every process of the
// machine root shares. A process that read tables between two equal stamps
// with nothing begun and not ended knows that no process wrote a table
// meanwhile: what it read may be used again for as long as the stamp stays
// the same. A writer killed halfway leaves the counts apart for good, and
// from then on nothing counts as unchanged.
//
// The catalogue (the folder, drive and capsule-list tables, which say where
// a capsule's files lie) is read by nearly every tape operation and written
// rarely; its writes are also counted apart, so that what was read from it
// stays usable while only other tables (the tape table on every open and
// close) change.
#pragma once

#include <cstdint>
#include <string>

namespace vaultdb {

struct WriteStamp {
  uint64_t Begun = 0;
  uint64_t Ended = 0;
  // The catalogue's writes alone (counted in Begun and Ended too).
  uint64_t CatalogueBegun = 0;
  uint64_t CatalogueEnded = 0;
  // No write under way when the stamp was taken.
  bool settled() const { return Begun == Ended; }
  bool catalogueSettled() const { return CatalogueBegun == CatalogueEnded; }
  bool operator==(const WriteStamp &) const = default;
};

// False when the shared count cannot be had (then nothing may be taken as
// unchanged).
bool readWriteStamp(WriteStamp &Stamp);

enum class WriteKind {
  Catalogue, // may change the folder, drive or capsule-list tables
  Other,     // changes none of them
};

// The kind of a write to the file at Path (a suite path): Catalogue for the
// three catalogue tables and their replacement temporaries, else Other.
WriteKind writeKindOf(const std::string &Path);

// Counts one write for its lifetime. A write of unknown kind counts as one
// that may change the catalogue.
class WriteScope {
public:
  explicit WriteScope(WriteKind Kind = WriteKind::Catalogue);
  ~WriteScope();
  WriteScope(const WriteScope &) = delete;
  WriteScope &operator=(const WriteScope &) = delete;

private:
  bool Counted = false;
  bool Catalogue = false;
};

} // namespace vaultdb
