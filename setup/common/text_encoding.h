// The suite's text is UTF-8; station tables made for the original system are
// in the Japanese code page. A text that is not valid UTF-8 is taken to be
// in that code page and converted.
#pragma once

#include <string>
#include <string_view>

namespace areatables {

bool isValidUtf8(std::string_view Text);

// Text itself when it is valid UTF-8, else its conversion from the Japanese
// code page; a byte that does not convert becomes '?'.
std::string utf8FromJapaneseCodePage(std::string_view Text);

} // namespace areatables
