// A tape file in a capsule folder is outside input: a file copied in by
// hand, cut short or damaged. Whatever it holds, reading takes nothing from
// outside its fields, and a record that was read formats back to a file of
// the fixed size.
#include "roamview/store/tape_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::unique_ptr<roamview::TapeFileInfo> Info;
  int Result = roamview::ParseTapeFile(Data, Size, Info);
  if ((Result == 0) != static_cast<bool>(Info))
    __builtin_trap();
  if (!Info)
    return 0;
  if (Info->Caption.size() > 256 || Info->TapeName.size() > 256 || Info->CreatorName.size() > 64 ||
      Info->Memo.size() > 4096)
    __builtin_trap();
  if (roamview::FormatTapeFile(*Info, Info->MovieSize, Info->IndexSize, Info->RecDate).size() !=
      static_cast<size_t>(roamview::TapeFileSize))
    __builtin_trap();
  return 0;
}
