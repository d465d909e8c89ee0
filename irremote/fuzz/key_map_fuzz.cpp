// Any bytes as a key-map file: the parser must neither crash nor read or
// write outside its fields, and lookups on what it built must hold.
#include "irremote/key_map.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  irremote::KeyMapList List;
  List.parse(std::string_view(reinterpret_cast<const char *>(Data), Size));
  for (const irremote::AppKeyMap &Block : List.blocks()) {
    if (std::memchr(Block.appName, 0, sizeof Block.appName) == nullptr ||
        std::memchr(Block.registerMessage, 0, sizeof Block.registerMessage) == nullptr)
      __builtin_trap();
    std::string Message;
    if (!List.findAppMessage(Block.appName, Message))
      __builtin_trap();
    int32_t First = 0, Second = 0;
    List.findKeyCell(Block.appName, "d-14", First, Second);
  }
  return 0;
}
