#include "filters/madecfilt/stream_parse.h"

#include "filters/madecfilt/madecfilt_tables.h"

namespace madecfilt {

PesPayload walkPesHeader(const uint8_t *Packet, size_t Size) {
  PesPayload Result;
  if (Size < 6)
    return Result;
  // The packet ends where its length says; a length that runs past the
  // sample makes the whole packet unusable.
  const size_t End = 6 + (size_t(Packet[4]) << 8 | Packet[5]);
  if (End > Size)
    return Result;
  size_t I = 6;
  while (I < End && Packet[I] >= 0x80)  // stuffing
    ++I;
  if (I < End && (Packet[I] & 0xC0) == 0x40)  // STD buffer scale and size
    I += 2;
  if (I >= End)
    return Result;
  const uint8_t Marker = Packet[I];
  if ((Marker & 0xF1) == 0x21)
    I += 5;  // PTS
  else if ((Marker & 0xF1) == 0x31)
    I += 10;  // PTS and DTS
  else if (Marker == 0x0F)
    I += 1;  // no stamps
  else
    return Result;
  if (I > End)
    return Result;
  Result.Valid = true;
  Result.Offset = I;
  Result.Length = End - I;
  return Result;
}

// Layer from the header's layer bits: 3 means Layer I, 2 Layer II, 1 Layer
// III; 0 is reserved.
static int layerOf(uint8_t Second) { return 4 - ((Second >> 1) & 3); }

uint32_t frameLengthOf(uint8_t Second, uint8_t Third) {
  const int Layer = layerOf(Second);
  const int RateIndex = Third >> 4, FrequencyIndex = (Third >> 2) & 3;
  if (Layer > 3 || RateIndex == 0 || RateIndex == 15 || FrequencyIndex == 3)
    return 0;
  const uint32_t Rate = uint32_t(kBitrateKbps[Layer - 1][RateIndex]) * 1000;
  const uint32_t Frequency = kSampleRateHz[FrequencyIndex];
  return (Layer == 1 ? 48 : 144) * Rate / Frequency;
}

uint32_t paddingOf(uint8_t Second, uint8_t Third) {
  if (!(Third & 0x02))
    return 0;
  return layerOf(Second) == 1 ? 4 : 1;
}

FrameSearch findFrameStart(const uint8_t *Buffer, size_t Begin, size_t End, bool &HeaderCheck) {
  FrameSearch Result;
  Result.Keep = End;
  for (size_t I = Begin; I < End; ++I) {
    if (Buffer[I] != 0xFF)
      continue;
    if (I + 1 >= End) {
      Result.Keep = I;  // may be the first half of a sync word
      return Result;
    }
    const uint8_t Second = Buffer[I + 1];
    if (Second < 0xF8)
      continue;
    const bool LayerKnown = (Second & 0x06) != 0;
    if (!HeaderCheck || !LayerKnown) {
      Result.Found = true;
      Result.At = I;
      return Result;
    }
    if (I + 2 >= End) {
      Result.Keep = I;  // the candidate's fields are still to come
      return Result;
    }
    const uint32_t Length = frameLengthOf(Second, Buffer[I + 2]);
    if (Length == 0)
      continue;
    const size_t Next = I + Length;
    if (Next + 1 < End && (Buffer[Next] != 0xFF || Buffer[Next + 1] != Second))
      continue;
    HeaderCheck = false;
    Result.Found = true;
    Result.At = I;
    return Result;
  }
  return Result;
}

}  // namespace madecfilt
