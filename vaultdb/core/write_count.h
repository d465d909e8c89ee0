// The machine-wide count of the database's table writes. Every write
// through the table store (a file opened for writing, for as long as it is
// open, and each delete, rename, replacement and new folder) counts once
// when it begins and once when it ends, in memory every process of the
// machine root shares. A process that read tables between two equal stamps
// with nothing begun and not ended knows that no process wrote a table
// meanwhile: what it read may be used again for as long as the stamp stays
// the same. A writer killed halfway leaves the counts apart for good, and
// from then on nothing counts as unchanged.
#pragma once

#include <cstdint>

namespace vaultdb {

struct WriteStamp {
  uint64_t Begun = 0;
  uint64_t Ended = 0;
  // No write under way when the stamp was taken.
  bool settled() const { return Begun == Ended; }
  bool operator==(const WriteStamp &) const = default;
};

// False when the shared count cannot be had (then nothing may be taken as
// unchanged).
bool readWriteStamp(WriteStamp &Stamp);

// Counts one write for its lifetime.
class WriteScope {
public:
  WriteScope();
  ~WriteScope();
  WriteScope(const WriteScope &) = delete;
  WriteScope &operator=(const WriteScope &) = delete;

private:
  bool Counted = false;
};

} // namespace vaultdb
