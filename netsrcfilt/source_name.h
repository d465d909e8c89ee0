// The checks every name given to the filter passes: UTF-8 text of at most
// 260 bytes, as the sources keep names in buffers of that size.
#pragma once

#include "platform/com/com.h"

#include <string_view>

namespace netsrc {

constexpr size_t MaxNameBytes = 260;
// Plain positive codes of the name checks, as the player expects them.
constexpr HRESULT NameTooLong = 206;
constexpr HRESULT NameNotText = 123;

bool isValidUtf8(std::string_view Text);
// S_OK, NameTooLong or NameNotText.
HRESULT checkName(LPCOLESTR Name);

} // namespace netsrc
