// Fuzz target for the parsers of files found on a removable medium: the
// library file's header block and record. Input: the first byte picks the
// parser, the rest is the bytes as read from the medium. Only crashes and
// sanitizer reports count.
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_tape_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vaultdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0)
    return 0;
  std::string_view Bytes(reinterpret_cast<const char *>(Data + 1), Size - 1);
  switch (Data[0] % 3) {
  case 0: {
    KavoVersionInfo Version;
    parseExtLibraryHeader(Bytes, Version);
    break;
  }
  case 1: {
    ExtLibraryRecord Record;
    if (parseExtLibraryRecord(Bytes, Record) == 0)
      (void)buildExtLibraryRecord(Record);
    break;
  }
  default: {
    std::string Name(Bytes);
    DWORD Number = 0;
    extTapeNumberOfName(Name.c_str(), Number);
    break;
  }
  }
  return 0;
}
