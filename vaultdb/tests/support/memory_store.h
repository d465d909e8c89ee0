// A table store in memory for tests, with the two kinds of trouble a real
// disk gives: a failing call (the N-th open, read, write or size, once or
// from then on) and a crash (writes wait in a list until their file is
// closed; at the N-th close the process "dies" and each waiting write is
// kept, dropped or torn).
#pragma once

#include "vaultdb/core/table_store.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vaultdb::test {

enum class CrashKind { DropPending, TearLastWrite, KeepPending };

class MemoryStore : public TableStore {
public:
  // Files by path (the suite's paths compare without regard to case; the
  // tests spell each path one way, so keys are kept as given).
  std::map<std::string, std::string> Files;
  std::set<std::string> Directories;

  // Faults: the FailAt-th call fails (0: none); Persistent makes every call
  // after it fail too. Fired tells whether a fault was injected.
  int FailAt = 0;
  bool Persistent = false;
  int Calls = 0;
  bool Fired = false;

  // Crashes: at the CrashAtClose-th close of a file with waiting writes
  // (0: never) the store applies Kind and from then on refuses everything.
  int CrashAtClose = 0;
  CrashKind Kind = CrashKind::DropPending;
  int Closes = 0;
  bool Crashed = false;

  void resetFaults() {
    FailAt = 0;
    Persistent = false;
    Calls = 0;
    Fired = false;
    CrashAtClose = 0;
    Closes = 0;
    Crashed = false;
  }

  // True when this call is to fail.
  bool fault();

  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override;
  bool remove(const std::string &Path) override;
  bool rename(const std::string &From, const std::string &To) override;
  bool replace(const std::string &From, const std::string &To) override;
  bool createDirectory(const std::string &Path) override;
  bool isDirectory(const std::string &Path) override { return Directories.count(Path) != 0; }
  bool exists(const std::string &Path) override { return Files.count(Path) || Directories.count(Path); }
  // The data files stay on the platform's files; their calls count and
  // fail with the store's own.
  bool admitDataCall() override { return !fault(); }

  // Called by a file when it closes: applies its waiting writes, or crashes.
  void closeFile(const std::string &Path, std::vector<std::pair<uint64_t, std::string>> &Pending);
};

// Puts a store in place for one test and the platform's back at the end.
class ScopedStore {
public:
  explicit ScopedStore(TableStore *Store) : Previous(replaceTableStore(Store)) {}
  ~ScopedStore() { replaceTableStore(Previous); }

private:
  TableStore *Previous;
};

} // namespace vaultdb::test
