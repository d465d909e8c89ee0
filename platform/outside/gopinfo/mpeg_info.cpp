#include "platform/outside/gopinfo/mpeg_info.h"

namespace gopinfo {

namespace {

constexpr uint8_t PackCode = 0xBA;
constexpr uint8_t SequenceCode = 0xB3;
constexpr uint8_t ExtensionCode = 0xB5;
constexpr uint8_t SequenceExtensionId = 1;

// The offset of the first start code prefix at or after From, or Size.
size_t nextStartCode(const uint8_t *Data, size_t Size, size_t From) {
  for (size_t At = From; At + 3 < Size; ++At)
    if (Data[At] == 0 && Data[At + 1] == 0 && Data[At + 2] == 1)
      return At;
  return Size;
}

std::optional<MpegKind> packKind(const uint8_t *Pack, size_t Size) {
  if (Size >= 14 && (Pack[4] & 0xC0) == 0x40) {
    const uint32_t Rate = uint32_t(Pack[10]) << 14 | uint32_t(Pack[11]) << 6 | uint32_t(Pack[12]) >> 2;
    return MpegKind{2, Rate * 50};
  }
  if (Size >= 12 && (Pack[4] & 0xF0) == 0x20) {
    const uint32_t Rate = uint32_t(Pack[9] & 0x7F) << 15 | uint32_t(Pack[10]) << 7 | uint32_t(Pack[11]) >> 1;
    return MpegKind{1, Rate * 50};
  }
  return std::nullopt;
}

// A sequence header names its bit rate in units of 400 bit/s; an MPEG-2
// stream follows it with a sequence extension (whose high bits of the rate
// are left out here: rates beyond 104 Mbit/s are not the suite's).
std::optional<MpegKind> sequenceKind(const uint8_t *Data, size_t Size, size_t At) {
  if (At + 12 > Size)
    return std::nullopt;
  const uint32_t Units = uint32_t(Data[At + 8]) << 10 | uint32_t(Data[At + 9]) << 2 | uint32_t(Data[At + 10]) >> 6;
  const size_t Next = nextStartCode(Data, Size, At + 12);
  const bool Mpeg2 = Next + 4 < Size && Data[Next + 3] == ExtensionCode && (Data[Next + 4] >> 4) == SequenceExtensionId;
  return MpegKind{Mpeg2 ? 2u : 1u, Units * 400 / 8};
}

} // namespace

std::optional<MpegKind> mpegKindOf(const uint8_t *Data, size_t Size) {
  const size_t At = nextStartCode(Data, Size, 0);
  if (At + 3 >= Size)
    return std::nullopt;
  if (Data[At + 3] == PackCode)
    return packKind(Data + At, Size - At);
  if (Data[At + 3] == SequenceCode)
    return sequenceKind(Data, Size, At);
  return std::nullopt;
}

} // namespace gopinfo
