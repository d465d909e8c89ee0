// Text helpers of the shell family.
#pragma once

#include <cstddef>
#include <string>

namespace tavisk::shell {

// The text of a fixed field of Capacity bytes that may lack its NUL, cut to
// Capacity - 1 bytes without splitting a UTF-8 sequence.
std::string fieldText(const char *Field, size_t Capacity);

// Text cut to at most Limit bytes, never inside a UTF-8 sequence.
std::string cutAtCharacter(std::string Text, size_t Limit);

// Copies Text into a caller's buffer of Size bytes with its NUL; false when
// it does not fit (nothing is written then).
bool copyOut(const std::string &Text, char *Buffer, size_t Size);

} // namespace tavisk::shell
