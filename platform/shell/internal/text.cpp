#include "platform/shell/internal/text.h"

#include <cstring>

namespace tavisk::shell {

std::string cutAtCharacter(std::string Text, size_t Limit) {
  if (Text.size() <= Limit)
    return Text;
  size_t End = Limit;
  // Step back over continuation bytes (10xxxxxx) to the lead byte of the
  // sequence the cut would split, and cut before it.
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80)
    --End;
  Text.resize(End);
  return Text;
}

std::string fieldText(const char *Field, size_t Capacity) {
  if (!Field || Capacity == 0)
    return {};
  return cutAtCharacter(std::string(Field, ::strnlen(Field, Capacity)), Capacity - 1);
}

bool copyOut(const std::string &Text, char *Buffer, size_t Size) {
  if (!Buffer || Text.size() + 1 > Size)
    return false;
  std::memcpy(Buffer, Text.c_str(), Text.size() + 1);
  return true;
}

} // namespace tavisk::shell
