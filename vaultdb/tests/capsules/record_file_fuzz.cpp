// Fuzz target for what the capsule code reads from disk: a record file
// (header and record, shifted or plain, with and without header), a
// capsule-list header and record, and a reference text. Input: the first
// byte picks the parser, the rest is the file. Only crashes and sanitizer
// reports count.
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_refs.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace vaultdb;

namespace {

// One file in memory, so the file readers run on the fuzzer's bytes.
class OneFileStore : public TableStore {
public:
  std::string Bytes;
  class File : public TableFile {
  public:
    explicit File(const std::string &B) : Bytes(B) {}
    bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) override {
      Got = 0;
      if (Offset < Bytes.size())
        Got = uint32_t(std::min<uint64_t>(Length, Bytes.size() - Offset));
      if (Got)
        std::memcpy(Buffer, Bytes.data() + Offset, Got);
      return true;
    }
    bool write(uint64_t, const void *, uint32_t) override { return false; }
    bool size(uint64_t &Size) override {
      Size = Bytes.size();
      return true;
    }

  private:
    const std::string &Bytes;
  };
  std::unique_ptr<TableFile> open(const std::string &, unsigned) override { return std::make_unique<File>(Bytes); }
  bool remove(const std::string &) override { return false; }
  bool rename(const std::string &, const std::string &) override { return false; }
  bool replace(const std::string &, const std::string &) override { return false; }
  bool createDirectory(const std::string &) override { return false; }
  bool isDirectory(const std::string &) override { return false; }
  bool exists(const std::string &) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0)
    return 0;
  static OneFileStore Store;
  static bool Installed = (replaceTableStore(&Store), true);
  (void)Installed;
  Store.Bytes.assign(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  RecordFileContent Content;
  switch (Data[0] % 6) {
  case 0:
    readRecordFile("X:\\f\\0001.SVD", Content);
    break;
  case 1:
    readRecordFile("X:\\f\\export.dat", Content);
    break;
  case 2:
    readRecordFileHeaderless("X:\\f\\0001.SDB", Content);
    break;
  case 3: {
    std::vector<std::string> Lines;
    readRecordFilePieces("X:\\f\\0001.SDB", Lines);
    std::string Block;
    readRecordBlock("X:\\f\\0001.SDB", Block);
    break;
  }
  case 4: {
    CapsuleListHeader Header;
    parseCapsuleListHeader(Store.Bytes, Header);
    CapsuleEntry Entry;
    decodeCapsuleRecord(Store.Bytes, Entry);
    break;
  }
  case 5: {
    std::vector<uint32_t> Numbers;
    parseReferences(Store.Bytes, Numbers);
    break;
  }
  }
  return 0;
}
