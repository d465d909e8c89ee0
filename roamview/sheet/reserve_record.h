// One timer recording kept on this computer, as the profile stores it byte
// for byte: three little-endian u32 (start and stop in seconds since 1970
// UTC, the recording mode) and three NUL-terminated texts. An all-zero
// record is an unused slot; a record with an empty channel text is a
// deleted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace roamview::sheet {

enum RecordingMode : uint32_t { ModeStandard = 0, ModeHighQuality = 1, ModeLongPlay = 2 };

struct ReserveRecord {
  uint32_t Start = 0;
  uint32_t Stop = 0;
  uint32_t Mode = ModeStandard;
  char Name[256] = {};
  char Channel[256] = {};
  char Memo[4096] = {};

  bool exists() const { return Channel[0] != '\0'; }
  void clear() { *this = ReserveRecord{}; }
};

static_assert(sizeof(ReserveRecord) == 4620, "the profile keeps the record byte for byte");
static_assert(offsetof(ReserveRecord, Name) == 12 && offsetof(ReserveRecord, Channel) == 268 &&
              offsetof(ReserveRecord, Memo) == 524);

// Copies Text into a fixed field: cut so that the terminating zero fits and
// no UTF-8 sequence is split, the rest of the field zeroed.
void setField(char *Field, size_t Size, std::string_view Text);
template <size_t N> void setField(char (&Field)[N], std::string_view Text) { setField(Field, N, Text); }
// A field's text up to its zero (or its end, for a record read from a
// profile that has none).
template <size_t N> std::string fieldText(const char (&Field)[N]) { return std::string(Field, strnlen(Field, N)); }

} // namespace roamview::sheet
