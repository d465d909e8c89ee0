// The pack walker. Each unit is checked against its own length and the
// bytes at hand before a field is read; a unit that fails a check is passed
// over three bytes at a time until the next start code, so one damaged
// packet costs that packet and never the rest of the stream.
#include "platform/dshow/mpegsplit/pack_walker.h"

#include <algorithm>
#include <cstring>

namespace tavisk::dshow::mpegsplit {

namespace {

constexpr uint8_t kPackStartCode = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr size_t kMpeg1PackBytes = 12;
constexpr size_t kMpeg2PackBytes = 14;
constexpr size_t kPesPrefixBytes = 6; // start code, id and length
constexpr int kMaxMpeg1Stuffing = 16;

bool isStartCodePrefix(const uint8_t *P) { return P[0] == 0 && P[1] == 0 && P[2] == 1; }

Unit skipped(size_t Bytes) {
  Unit U;
  U.Kind = UnitKind::Skipped;
  U.Consumed = Bytes;
  return U;
}

Unit needMore() { return Unit{}; }

// Streams whose packets carry no PES header after the length.
bool hasNoPesHeader(uint8_t Id) {
  return Id == 0xBC || Id == kPaddingStream || Id == 0xBF || Id == 0xF0 || Id == 0xF1 || Id == 0xF2 ||
         Id == 0xF8 || Id == 0xFF || Id == kSystemHeader;
}

Unit readPack(const uint8_t *Data, size_t Size, bool AtEnd) {
  if (Size < 5)
    return AtEnd ? skipped(Size) : needMore();
  Unit U;
  U.Kind = UnitKind::Pack;
  if ((Data[4] & 0xC0) == 0x40) {
    if (Size < kMpeg2PackBytes)
      return AtEnd ? skipped(Size) : needMore();
    const uint8_t *B = Data + 4;
    bool Markers = (B[0] & 0x04) && (B[2] & 0x04) && (B[4] & 0x04) && (B[5] & 0x01) && (B[8] & 0x03) == 0x03;
    if (!Markers)
      return skipped(3);
    size_t Length = kMpeg2PackBytes + (Data[13] & 0x07);
    if (Size < Length)
      return AtEnd ? skipped(Size) : needMore();
    U.Pack.Mpeg2 = true;
    U.Pack.Scr = (uint64_t((B[0] >> 3) & 0x07) << 30) | (uint64_t(B[0] & 0x03) << 28) | (uint64_t(B[1]) << 20) |
                 (uint64_t((B[2] >> 3) & 0x1F) << 15) | (uint64_t(B[2] & 0x03) << 13) | (uint64_t(B[3]) << 5) |
                 (uint64_t(B[4]) >> 3);
    U.Pack.MuxRate = (uint32_t(B[6]) << 14) | (uint32_t(B[7]) << 6) | (uint32_t(B[8]) >> 2);
    U.Consumed = Length;
    return U;
  }
  if ((Data[4] & 0xF0) == 0x20) {
    if (Size < kMpeg1PackBytes)
      return AtEnd ? skipped(Size) : needMore();
    const uint8_t *B = Data + 4;
    bool Markers = (B[0] & 0x01) && (B[2] & 0x01) && (B[4] & 0x01) && (B[5] & 0x80) && (B[7] & 0x01);
    if (!Markers)
      return skipped(3);
    U.Pack.Mpeg2 = false;
    U.Pack.Scr = readPesStamp(B);
    U.Pack.MuxRate = (uint32_t(B[5] & 0x7F) << 15) | (uint32_t(B[6]) << 7) | (uint32_t(B[7]) >> 1);
    U.Consumed = kMpeg1PackBytes;
    return U;
  }
  return skipped(3);
}

// The PES header of Body[0, Length): where the payload starts, and the PTS.
// False when the header does not fit the packet or breaks its own syntax.
bool readPesHeader(const uint8_t *Body, size_t Length, PesPacket &Packet, size_t &PayloadStart) {
  if (Length >= 3 && (Body[0] & 0xC0) == 0x80) {
    size_t HeaderLength = Body[2];
    if (3 + HeaderLength > Length)
      return false;
    if ((Body[1] & 0x80) && HeaderLength >= 5) {
      Packet.HasPts = true;
      Packet.Pts = readPesStamp(Body + 3);
    }
    PayloadStart = 3 + HeaderLength;
    return true;
  }
  size_t At = 0;
  for (int Stuffing = 0; At < Length && Body[At] == 0xFF; ++At)
    if (++Stuffing > kMaxMpeg1Stuffing)
      return false;
  if (At < Length && (Body[At] & 0xC0) == 0x40)
    At += 2; // buffer scale and size
  if (At >= Length)
    return false;
  const uint8_t Marker = Body[At] & 0xF0;
  size_t StampBytes = 0;
  if (Marker == 0x20)
    StampBytes = 5;
  else if (Marker == 0x30)
    StampBytes = 10;
  else if (Body[At] == 0x0F)
    StampBytes = 1;
  else
    return false;
  if (At + StampBytes > Length)
    return false;
  if (StampBytes >= 5) {
    Packet.HasPts = true;
    Packet.Pts = readPesStamp(Body + At);
  }
  PayloadStart = At + StampBytes;
  return true;
}

Unit readPacket(const uint8_t *Data, size_t Size, bool AtEnd) {
  if (Size < kPesPrefixBytes)
    return AtEnd ? skipped(Size) : needMore();
  const size_t Length = (size_t(Data[4]) << 8) | Data[5];
  if (Length == 0)
    return skipped(3);
  if (Size < kPesPrefixBytes + Length)
    return AtEnd ? skipped(3) : needMore();
  Unit U;
  U.Kind = UnitKind::Packet;
  U.Consumed = kPesPrefixBytes + Length;
  U.Packet.StreamId = Data[3];
  const uint8_t *Body = Data + kPesPrefixBytes;
  size_t PayloadStart = 0;
  if (!hasNoPesHeader(Data[3]) && !readPesHeader(Body, Length, U.Packet, PayloadStart))
    return skipped(3);
  U.Packet.Payload = Body + PayloadStart;
  U.Packet.PayloadSize = Length - PayloadStart;
  return U;
}

} // namespace

uint64_t readPesStamp(const uint8_t B[5]) {
  return (uint64_t(B[0] & 0x0E) << 29) | (uint64_t(B[1]) << 22) | (uint64_t(B[2] & 0xFE) << 14) |
         (uint64_t(B[3]) << 7) | (uint64_t(B[4]) >> 1);
}

int64_t stampDistance(uint64_t Later, uint64_t Earlier) {
  uint64_t Forward = (Later - Earlier) & (kStampModulo - 1);
  return Forward >= kStampModulo / 2 ? int64_t(Forward) - int64_t(kStampModulo) : int64_t(Forward);
}

size_t findStartCode(const uint8_t *Data, size_t Size, uint8_t Code) {
  for (size_t I = 0; I + 4 <= Size;) {
    const void *Zero = std::memchr(Data + I, 0, Size - I);
    if (!Zero)
      return Size;
    I = size_t(static_cast<const uint8_t *>(Zero) - Data);
    if (I + 4 > Size)
      return Size;
    if (Data[I + 1] == 0 && Data[I + 2] == 1 && Data[I + 3] == Code)
      return I;
    ++I;
  }
  return Size;
}

Unit nextUnit(const uint8_t *Data, size_t Size, bool AtEnd) {
  if (Size < 4)
    return AtEnd ? (Size ? skipped(Size) : needMore()) : needMore();
  if (!isStartCodePrefix(Data)) {
    // Pass over to the next prefix; without one, keep the last two bytes,
    // which may begin one.
    size_t I = 1;
    while (I + 3 <= Size) {
      const void *Zero = std::memchr(Data + I, 0, Size - I);
      if (!Zero) {
        I = Size;
        break;
      }
      I = size_t(static_cast<const uint8_t *>(Zero) - Data);
      if (I + 3 <= Size && isStartCodePrefix(Data + I))
        return skipped(I);
      ++I;
    }
    return skipped(AtEnd ? Size : std::min(I, Size - 2));
  }
  const uint8_t Code = Data[3];
  if (Code == kPackStartCode)
    return readPack(Data, Size, AtEnd);
  if (Code >= kSystemHeader)
    return readPacket(Data, Size, AtEnd);
  // An elementary start code or the end code outside a packet.
  return skipped(3);
}

} // namespace tavisk::dshow::mpegsplit
