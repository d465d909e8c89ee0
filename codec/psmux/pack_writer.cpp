/*
 * Packs clock values, rates and buffer bounds into the bit fields of pack, padding, system and
 * end-code headers, setting the fixed marker bits between the value bits. Values too wide for a
 * field are cut off, not reported, so range checks belong to the callers. The header and end-code
 * writers return their length, which tells the caller where the next item goes.
 */
#include "codec/psmux/pack_writer.h"

#include <cstring>

namespace psmux {

static void putStartCode(uint8_t *Out, uint8_t Code) {
  Out[0] = 0x00;
  Out[1] = 0x00;
  Out[2] = 0x01;
  Out[3] = Code;
}

uint32_t writeMpeg2PackHeader(uint8_t *Out, uint64_t ScrTicks, uint32_t MuxRateUnits) {
  const uint64_t B = (ScrTicks / 300) & 0x1FFFFFFFFull;
  const uint32_t E = uint32_t(ScrTicks % 300);
  putStartCode(Out, 0xBA);
  Out[4] = uint8_t(0x40 | ((B >> 27) & 0x38) | 0x04 | ((B >> 28) & 0x03));
  Out[5] = uint8_t(B >> 20);
  Out[6] = uint8_t(((B >> 12) & 0xF8) | 0x04 | ((B >> 13) & 0x03));
  Out[7] = uint8_t(B >> 5);
  Out[8] = uint8_t(((B << 3) & 0xF8) | 0x04 | ((E >> 7) & 0x03));
  Out[9] = uint8_t(((E << 1) & 0xFE) | 0x01);
  // A rate of 10080000 bit/s arrives as 25200 units and becomes 01 89 C3.
  Out[10] = uint8_t(MuxRateUnits >> 14);
  Out[11] = uint8_t(MuxRateUnits >> 6);
  Out[12] = uint8_t(((MuxRateUnits << 2) & 0xFC) | 0x03);
  Out[13] = 0xF8;  // no pack stuffing
  return Mpeg2PackHeaderSize;
}

uint32_t writeMpeg1PackHeader(uint8_t *Out, uint64_t ScrTicks, uint32_t MuxRateUnits) {
  putStartCode(Out, 0xBA);
  // This field has no extension, so the part of ScrTicks below 300 is lost; setMuxRate therefore
  // rounds a derived MPEG-1 step up to a multiple of 300.
  writeTimeStamp(Out + 4, 0x2, ScrTicks);
  Out[9] = uint8_t(0x80 | ((MuxRateUnits >> 15) & 0x7F));
  Out[10] = uint8_t(MuxRateUnits >> 7);
  Out[11] = uint8_t(((MuxRateUnits << 1) & 0xFE) | 0x01);
  return Mpeg1PackHeaderSize;
}

void writeTimeStamp(uint8_t *Out, uint8_t Prefix, uint64_t Ticks) {
  const uint64_t T = (Ticks / 300) & 0x1FFFFFFFFull;
  // 27000000 ticks are 90000 units, and with prefix 2 they come out as 21 00 05 BF 21.
  Out[0] = uint8_t((Prefix << 4) | ((T >> 29) & 0x0E) | 0x01);
  Out[1] = uint8_t(T >> 22);
  Out[2] = uint8_t(((T >> 14) & 0xFE) | 0x01);
  Out[3] = uint8_t(T >> 7);
  Out[4] = uint8_t(((T << 1) & 0xFE) | 0x01);
}

void writePaddingPacket(uint8_t *Out, uint32_t Size, bool Mpeg1) {
  putStartCode(Out, 0xBE);
  // The length leaves out the six bytes up to and including itself, so a Size below 6 would wrap.
  putBe16(Out + 4, Size - 6);
  if (Size == 6)
    return;
  std::memset(Out + 6, 0xFF, Size - 6);
  if (Mpeg1)
    Out[6] = 0x0F;
}

uint32_t writeProgramEndCode(uint8_t *Out) {
  putStartCode(Out, 0xB9);
  return 4;
}

uint32_t writeSystemHeader(uint8_t *Out, const SystemHeaderFields &F, const StdBufferBound *Entries,
                           uint32_t Count) {
  putStartCode(Out, 0xBB);
  // Two entries give a length field of 12 and 18 bytes in total.
  putBe16(Out + 4, 6 + 3 * Count);
  Out[6] = uint8_t(0x80 | ((F.RateBound >> 15) & 0x7F));
  Out[7] = uint8_t(F.RateBound >> 7);
  Out[8] = uint8_t(((F.RateBound << 1) & 0xFE) | 0x01);
  Out[9] = uint8_t(((F.AudioBound & 0x3F) << 2) | ((F.Fixed & 1) << 1) | (F.Csps & 1));
  Out[10] = uint8_t(((F.AudioLock & 1) << 7) | ((F.VideoLock & 1) << 6) | 0x20 | (F.VideoBound & 0x1F));
  Out[11] = uint8_t(((F.PacketRateRestriction & 1) << 7) | 0x7F);
  uint8_t *P = Out + 12;
  for (uint32_t I = 0; I < Count; ++I, P += 3) {
    P[0] = uint8_t(Entries[I].StreamId);
    P[1] = uint8_t(0xC0 | ((Entries[I].Scale & 1) << 5) | ((Entries[I].Size >> 8) & 0x1F));
    P[2] = uint8_t(Entries[I].Size);
  }
  return 12 + 3 * Count;
}

} // namespace psmux
