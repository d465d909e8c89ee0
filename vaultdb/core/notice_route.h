// Which client types receive which notice code, and how a notice is packed
// into the parameters of the two notice messages.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb {

inline constexpr uint32_t NoticeRouteRows = 51;    // codes 0 to 50
inline constexpr uint32_t NoticeRouteColumns = 12; // client types 0 to 11
inline constexpr uint32_t NoticeCodeLimit = 1024;  // codes need 10 bits

// KavoNoticeRoute[code][type] is non-zero when clients of that type receive
// the code. Types 12 and above have no column.
extern const uint32_t KavoNoticeRoute[NoticeRouteRows][NoticeRouteColumns];

// True when a client of ClientType subscribes to Code; false for a code or
// type without a row or column.
bool noticeRoutedTo(uint32_t Code, uint32_t ClientType);

// lParam of KAVO_MSG_NOTICE_WIDE: ((sender type << 10) + code) << 16, of which
// the top six bits keep only the low six bits of the sender type (so the
// unknown sender 0xFFFF reads 63).
inline uint32_t packNoticeWide(uint32_t SenderType, uint32_t Code) {
  return ((SenderType << 10) + Code) << 16;
}

// lParam of KAVO_MSG_NOTICE: the same plus the 16-bit value.
inline uint32_t packNotice(uint32_t SenderType, uint32_t Code, uint32_t Value) {
  return packNoticeWide(SenderType, Code) + (Value & 0xFFFFu);
}

} // namespace vaultdb
