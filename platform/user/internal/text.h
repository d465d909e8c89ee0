// Copying window texts into callers' buffers.
#pragma once

#include "platform/kernel/utf8.h"

#include <cstring>
#include <string_view>

namespace tavisk::user {

// Copies Text into a buffer of Size bytes, cut to fit and always terminated,
// never ending inside a UTF-8 sequence. Returns the bytes copied without the
// terminator (0 when there is no room at all).
inline size_t copyTextOut(std::string_view Text, char *Buffer, size_t Size) {
  if (!Buffer || Size == 0)
    return 0;
  size_t N = kernel::utf8PrefixLength(Text, Size - 1);
  std::memcpy(Buffer, Text.data(), N);
  Buffer[N] = 0;
  return N;
}

} // namespace tavisk::user
