#include "mvdecfilt/sequence_header.h"

#include <algorithm>
#include <cstring>

namespace mvdecfilt {
namespace {

// 100 ns per frame by frame_rate_code. 23.976 and 59.94 are truncated
// (416666, 166666) where rounding would give 416667 and 166667; players of
// these streams expect the truncated values.
constexpr int64_t kFramePeriods[16] = {0,      417083, 416666, 400000, 333667, 333333, 200000, 166833,
                                       166666, 0,      0,      0,      0,      0,      0,      0};

// Big-endian bits of a bounded block. A read past the end reports failure
// instead of touching the byte, so a short block is refused, not overrun.
class BlockBits {
public:
  BlockBits(const uint8_t *Bytes, size_t Length) : Bytes(Bytes), LengthBits(uint64_t(Length) * 8) {}

  bool get(int Count, uint32_t &Value) {
    if (Position + uint64_t(Count) > LengthBits)
      return false;
    Value = 0;
    for (int I = 0; I < Count; ++I, ++Position)
      Value = (Value << 1) | ((Bytes[Position >> 3] >> (7 - (Position & 7))) & 1);
    return true;
  }
  bool skip(int Count) {
    if (Position + uint64_t(Count) > LengthBits)
      return false;
    Position += uint64_t(Count);
    return true;
  }
  void alignToByte() { Position = (Position + 7) & ~uint64_t(7); }
  size_t bytePosition() const { return size_t(Position >> 3); }
  void seekByte(size_t Byte) { Position = uint64_t(Byte) * 8; }

private:
  const uint8_t *Bytes;
  uint64_t LengthBits;
  uint64_t Position = 0;
};

// Offset of the first 00 00 01 prefix at or after From whose code byte
// also lies inside the block; Length when there is none.
size_t findStartCode(const uint8_t *Bytes, size_t Length, size_t From) {
  for (size_t I = From; I + 3 < Length; ++I)
    if (Bytes[I] == 0 && Bytes[I + 1] == 0 && Bytes[I + 2] == 1)
      return I;
  return Length;
}

}  // namespace

int64_t framePeriodOf(unsigned FrameRateCode) { return kFramePeriods[FrameRateCode & 15]; }

bool parseSequenceHeader(const uint8_t *Bytes, size_t Length, SequenceHeaderInfo &Info, bool &IsMpeg2) {
  if (!Bytes || Length < 4 || Bytes[0] != 0 || Bytes[1] != 0 || Bytes[2] != 1 || Bytes[3] != 0xB3)
    return false;
  BlockBits B(Bytes, Length);
  uint32_t Width, Height, Aspect, RateCode, BitRate, Marker, Vbv, Constrained, LoadIntra, LoadNonIntra;
  B.skip(32);
  if (!B.get(12, Width) || !B.get(12, Height) || !B.get(4, Aspect) || !B.get(4, RateCode) || !B.get(18, BitRate) ||
      !B.get(1, Marker) || !B.get(10, Vbv) || !B.get(1, Constrained) || !B.get(1, LoadIntra))
    return false;
  if (LoadIntra && !B.skip(64 * 8))
    return false;
  if (!B.get(1, LoadNonIntra) || (LoadNonIntra && !B.skip(64 * 8)))
    return false;
  // The header with its matrices ends on a byte boundary (96, 608 or 1120
  // bits).
  const size_t HeaderEnd = B.bytePosition();

  if (Marker != 1)
    return false;
  Info.HorizontalSize = int32_t(Width);
  Info.VerticalSize = int32_t(Height);
  if (Aspect == 0 || RateCode == 0)
    return false;
  Info.FramePeriod = framePeriodOf(RateCode);
  uint32_t BufferSize = Vbv * 2048;
  if ((BitRate == 0 || BitRate == 0x3FFFF) && BufferSize < 10240)
    BufferSize = 40960;  // variable rate with no useful buffer size
  if (Constrained && BufferSize > 40960)
    BufferSize = 40960;
  Info.InputBufferSize = 2 * BufferSize;

  // A sequence extension may follow, after stuffing.
  size_t Next = findStartCode(Bytes, Length, HeaderEnd);
  size_t ExtensionStart = 0, ExtensionEnd = 0;
  IsMpeg2 = false;
  if (Next < Length && Bytes[Next + 3] == 0xB5) {
    B.seekByte(Next);
    uint32_t Profile, Level, ChromaFormat, HExt, VExt, RateExt;
    if (!B.skip(32 + 4 + 1) || !B.get(3, Profile) || !B.get(4, Level) || !B.skip(1) || !B.get(2, ChromaFormat) ||
        !B.get(2, HExt) || !B.get(2, VExt) || !B.get(12, RateExt) || !B.skip(17))
      return false;
    const bool ProfileOk = Profile == 4 || Profile == 5;  // Main, Simple
    const bool LevelOk = Level == 8 || Level == 10;      // Main, Low
    if (HExt != 0 || VExt != 0 || RateExt != 0 || ChromaFormat != 1 || !ProfileOk || !LevelOk)
      return false;
    IsMpeg2 = true;
    ExtensionStart = Next;
    ExtensionEnd = B.bytePosition();
  }

  // Keep the header with its matrices and the extension, without the
  // stuffing between them: what the decoder needs to start again.
  const size_t ExtensionBytes = ExtensionEnd - ExtensionStart;
  if (HeaderEnd + ExtensionBytes > kStoredHeaderRoom) {
    Info.StoredLength = 0;
    return false;
  }
  std::memcpy(Info.Stored, Bytes, HeaderEnd);
  if (ExtensionBytes)
    std::memcpy(Info.Stored + HeaderEnd, Bytes + ExtensionStart, ExtensionBytes);
  Info.StoredLength = uint32_t(HeaderEnd + ExtensionBytes);
  return true;
}

}  // namespace mvdecfilt
