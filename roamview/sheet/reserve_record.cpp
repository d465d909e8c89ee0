#include "roamview/sheet/reserve_record.h"

#include <algorithm>

namespace roamview::sheet {

void setField(char *Field, size_t Size, std::string_view Text) {
  if (Size == 0)
    return;
  size_t Length = std::min(Text.size(), Size - 1);
  // Back off continuation bytes so the cut falls between characters.
  if (Length < Text.size())
    while (Length > 0 && (static_cast<unsigned char>(Text[Length]) & 0xC0) == 0x80)
      --Length;
  std::memcpy(Field, Text.data(), Length);
  std::memset(Field + Length, 0, Size - Length);
}

} // namespace roamview::sheet
