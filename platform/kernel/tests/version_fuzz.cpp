// Fuzzes reading a version block out of a file: the input is the whole file,
// and every size and offset in it may lie. A block found must be a valid one
// that VerQueryValue walks without reading past it.
#include "platform/kernel/kernel.h"

#include <cstring>

namespace {

struct Input {
  const uint8_t *Data;
  size_t Size;
};

bool readInput(void *Context, uint64_t Offset, void *Out, size_t Length) {
  const auto *In = static_cast<const Input *>(Context);
  if (Offset > In->Size || Length > In->Size - Offset)
    return false;
  std::memcpy(Out, In->Data + Offset, Length);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  Input In{Data, Size};
  DWORD Error = 0;
  std::vector<uint8_t> Block = tavisk::kernel::readVersionBlock(readInput, &In, Size, Error);
  if (Block.empty())
    return 0;
  if (!tavisk::kernel::validVersionBlock(Block.data(), Block.size()))
    __builtin_trap();
  LPVOID Value = nullptr;
  UINT Length = 0;
  for (const char *Path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\CompanyName",
                           "\\StringFileInfo\\040904b0\\ProductName", "\\StringFileInfo\\041104B0\\FileVersion"})
    VerQueryValue(Block.data(), Path, &Value, &Length);
  return 0;
}
