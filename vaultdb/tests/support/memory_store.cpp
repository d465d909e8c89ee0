/*
 * Keeps files as strings in a map and plays a disk that can fail or crash. Each open handle
 * collects its writes in a list of its own and lays them over the stored bytes when it reads.
 * Destroying the handle passes the list to closeFile, the one place where writes reach the map.
 * Calls that can fail ask fault() first, which counts them and refuses everything once the store
 * has crashed.
 */
#include "memory_store.h"

#include <cstring>

namespace vaultdb::test {

namespace {

class MemoryFile final : public TableFile {
public:
  MemoryFile(MemoryStore &Store, std::string Path, bool Writable)
      : Store(Store), Path(std::move(Path)), Writable(Writable) {}
  // Destruction is the close, so the store must outlive its handles.
  ~MemoryFile() override { Store.closeFile(Path, Pending); }

  // What the file holds for this handle: the store's bytes with this
  // handle's waiting writes laid over them.
  std::string view() const {
    std::string Bytes = Store.Files[Path];
    // The writes are laid on in the order they were made, so where two overlap the later one wins.
    for (const auto &[Offset, Data] : Pending) {
      if (Bytes.size() < Offset + Data.size())
        Bytes.resize(Offset + Data.size(), '\0');
      Bytes.replace(Offset, Data.size(), Data);
    }
    return Bytes;
  }

  bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) override {
    Got = 0;
    if (Store.fault())
      return false;
    // Without waiting writes the stored bytes are read where they are: a
    // copy of a table of megabytes per read would make the loops slow.
    std::string Copy;
    // Both branches are lvalues, so the reference binds to the stored string or to Copy without
    // another copy.
    const std::string &Bytes = Pending.empty() ? Store.Files[Path] : (Copy = view());
    // Reading at or past the end succeeds with Got at 0. With 10 bytes stored, 8 asked for at
    // offset 6 give 4.
    if (Offset >= Bytes.size())
      return true;
    Got = uint32_t(std::min<uint64_t>(Length, Bytes.size() - Offset));
    std::memcpy(Buffer, Bytes.data() + Offset, Got);
    return true;
  }

  bool write(uint64_t Offset, const void *Buffer, uint32_t Length) override {
    if (!Writable || Store.fault())
      return false;
    Pending.emplace_back(Offset, std::string(static_cast<const char *>(Buffer), Length));
    return true;
  }

  bool size(uint64_t &Size) override {
    if (Store.fault())
      return false;
    Size = Pending.empty() ? Store.Files[Path].size() : view().size();
    return true;
  }

  // A flush is counted and can fail, but the writes go on waiting for the close.
  bool flush() override { return !Store.fault(); }

private:
  MemoryStore &Store;
  std::string Path;
  bool Writable;
  std::vector<std::pair<uint64_t, std::string>> Pending;
};

} // namespace

bool MemoryStore::fault() {
  if (Crashed)
    return true;
  ++Calls;
  // With FailAt 3 the third call fails; with Persistent set the fourth and later ones fail too.
  bool Fails = FailAt != 0 && (Calls == FailAt || (Persistent && Calls > FailAt));
  Fired = Fired || Fails;
  return Fails;
}

std::unique_ptr<TableFile> MemoryStore::open(const std::string &Path, unsigned Mode) {
  TableOpenFlags Flags;
  // A mode that cannot be turned into flags is refused before fault(), so it does not use up a
  // call.
  if (!tableOpenFlags(Mode, Flags) || fault())
    return nullptr;
  bool Exists = Files.count(Path) != 0;
  switch (Flags.Disposition) {
  case 3: // OPEN_EXISTING
    if (!Exists)
      return nullptr;
    break;
  case 4: // OPEN_ALWAYS
    Files[Path];
    break;
  case 2: // CREATE_ALWAYS
    Files[Path].clear();
    break;
  }
  bool Writable = (Flags.Access & 0x40000000u) != 0; // GENERIC_WRITE
  return std::make_unique<MemoryFile>(*this, Path, Writable);
}

bool MemoryStore::remove(const std::string &Path) {
  if (fault())
    return false;
  return Files.erase(Path) != 0;
}

bool MemoryStore::rename(const std::string &From, const std::string &To) {
  // Unlike replace, this refuses a target that exists.
  if (fault() || !Files.count(From) || Files.count(To))
    return false;
  Files[To] = std::move(Files[From]);
  Files.erase(From);
  return true;
}

bool MemoryStore::replace(const std::string &From, const std::string &To) {
  if (fault() || !Files.count(From))
    return false;
  Files[To] = std::move(Files[From]);
  Files.erase(From);
  return true;
}

bool MemoryStore::createDirectory(const std::string &Path) {
  if (fault() || Directories.count(Path))
    return false;
  Directories.insert(Path);
  return true;
}

void MemoryStore::closeFile(const std::string &Path, std::vector<std::pair<uint64_t, std::string>> &Pending) {
  // A close with nothing waiting is not counted, so CrashAtClose counts only handles that wrote.
  if (Crashed || Pending.empty())
    return;
  ++Closes;
  bool CrashNow = CrashAtClose != 0 && Closes == CrashAtClose;
  std::string &Bytes = Files[Path];
  for (size_t I = 0; I < Pending.size(); ++I) {
    // The pair is copied, so tearing Data leaves the waiting list as it was.
    auto [Offset, Data] = Pending[I];
    if (CrashNow && Kind == CrashKind::DropPending)
      break;
    if (CrashNow && Kind == CrashKind::TearLastWrite && I + 1 == Pending.size()) {
      // Half of the last write reaches the disk; the rest of its sectors
      // hold garbage.
      size_t Half = Data.size() / 2;
      for (size_t J = Half; J < Data.size(); ++J)
        Data[J] = char(0xA5);
    }
    if (Bytes.size() < Offset + Data.size())
      Bytes.resize(Offset + Data.size(), '\0');
    Bytes.replace(Offset, Data.size(), Data);
  }
  // Set after the loop, so this close still applies what Kind lets through.
  Crashed = CrashNow;
}

} // namespace vaultdb::test
