// Cutting UTF-8 text to a size: the suite's fixed-width fields and buffers
// never end inside a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavisk::kernel {

// True for a UTF-8 continuation byte (10xxxxxx): not where a character starts.
constexpr bool isUtf8Continuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// The length of the longest prefix of Text that is at most Limit bytes and
// does not end inside a UTF-8 sequence (all of Text when it fits). A stray
// continuation byte is stepped over like the rest of a sequence.
constexpr size_t utf8PrefixLength(std::string_view Text, size_t Limit) {
  if (Text.size() <= Limit)
    return Text.size();
  size_t Cut = Limit;
  while (Cut > 0 && isUtf8Continuation(static_cast<unsigned char>(Text[Cut])))
    --Cut;
  return Cut;
}

} // namespace tavisk::kernel
