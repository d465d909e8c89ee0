// Frame parsing and requantisation of the Layer I/II decoder core; the
// filter bank is in synthesis.cpp and the tables in madec_tables.cpp.
#include "codec/madec/madec_core.h"

#include <cstring>

#include "codec/madec/madec_tables.h"
#include "codec/madec/synthesis.h"

using namespace madec;

namespace {

// Big-endian bit reader bounded by its range: bits past the end read as 0,
// so a frame cut short can never make the decoder read outside the input.
class BitReader {
public:
  BitReader(const uint8_t *Begin, size_t Bytes) : Data(Begin), Size(Bytes) {}

  uint32_t read(int N) {  // 1..25 bits
    const size_t Byte = Pos >> 3;
    uint32_t Word = 0;
    for (size_t I = 0; I < 4; ++I)
      Word = (Word << 8) | (Byte + I < Size ? Data[Byte + I] : 0u);
    const uint32_t V = (Word << (Pos & 7)) >> (32 - N);
    Pos += static_cast<size_t>(N);
    return V;
  }
  size_t position() const { return Pos; }

private:
  const uint8_t *Data;
  size_t Size;
  size_t Pos = 0;
};

// CRC-16 of the standard (polynomial 0x8005), fed bit by bit.
class Crc16 {
public:
  void feed(uint32_t Bits, int N) {
    for (int I = N - 1; I >= 0; --I) {
      const uint32_t In = (Bits >> I) & 1;
      const uint32_t Top = (Value >> 15) & 1;
      Value = static_cast<uint16_t>(Value << 1);
      if (Top ^ In)
        Value ^= 0x8005;
    }
  }
  uint16_t value() const { return Value; }

private:
  uint16_t Value = 0xFFFF;
};

// CRC over the protected header bits and the Bits allocation bits that follow
// the CRC word (bit 48 of the frame on).
uint16_t frameCrc(const uint8_t *Frame, size_t Avail, size_t Bits) {
  Crc16 Crc;
  Crc.feed(Frame[2], 8);
  Crc.feed(Frame[3], 8);
  BitReader R(Frame, Avail);
  R.read(24);
  R.read(24);
  while (Bits > 0) {
    const int N = Bits > 16 ? 16 : static_cast<int>(Bits);
    Crc.feed(R.read(N), N);
    Bits -= static_cast<size_t>(N);
  }
  return Crc.value();
}

uint32_t checkHeader(const AudioHeader &H) {
  uint32_t Bad = 0;
  if (H.nId != 1)
    Bad |= MADEC_BAD_ID;
  if (H.nLayer != 1 && H.nLayer != 2)
    Bad |= MADEC_BAD_LAYER;
  // Free format (index 0) has no length to check a frame against.
  if (H.nBitrateIndex == 15 || H.nBitrateIndex == 0)
    Bad |= MADEC_BAD_BITRATE;
  if (H.nFrequencyIndex == 3)
    Bad |= MADEC_BAD_FREQUENCY;
  if (H.nLayer == 2 && H.nBitrateIndex > 0 && H.nBitrateIndex < 15) {
    const uint32_t Kbps = kBitrateKbps[1][H.nBitrateIndex];
    const bool Single = H.nMode == 3;
    if (Single ? Kbps > 192 : (Kbps == 32 || Kbps == 48 || Kbps == 56 || Kbps == 80))
      Bad |= MADEC_BAD_MODE_BITRATE;
  }
  return Bad;
}

void parseHeader(const uint8_t *P, AudioHeader &H) {
  H.nId = (P[1] >> 3) & 1;
  H.nLayer = 4 - ((P[1] >> 1) & 3);
  H.bCrcPresent = (P[1] & 1) == 0;
  H.nBitrateIndex = P[2] >> 4;
  H.nFrequencyIndex = (P[2] >> 2) & 3;
  H.nPadding = (P[2] >> 1) & 1;
  H.nPrivate = P[2] & 1;
  H.nMode = P[3] >> 6;
  H.nModeExtension = (P[3] >> 4) & 3;
  H.nCopyright = (P[3] >> 3) & 1;
  H.nOriginal = (P[3] >> 2) & 1;
  H.nEmphasis = P[3] & 3;
}

// Frame length in bytes without padding, as the completeness check counts it
// (rounded), and with padding, as the position moves (truncated).
uint32_t roundedLength(const AudioHeader &H) {
  const uint32_t Kbps = kBitrateKbps[H.nLayer - 1][H.nBitrateIndex];
  const uint32_t Hz = kSampleRateHz[H.nFrequencyIndex];
  if (H.nLayer == 1)
    return 4 * ((12000 * Kbps * 2 + Hz) / (2 * Hz));
  return (144000 * Kbps * 2 + Hz) / (2 * Hz);
}
uint32_t advanceLength(const AudioHeader &H) {
  const uint32_t Kbps = kBitrateKbps[H.nLayer - 1][H.nBitrateIndex];
  const uint32_t Hz = kSampleRateHz[H.nFrequencyIndex];
  if (H.nLayer == 1)
    return (12000 * Kbps / Hz + static_cast<uint32_t>(H.nPadding)) * 4;
  return 144000 * Kbps / Hz + static_cast<uint32_t>(H.nPadding);
}

// Requantised samples keep 20 fraction bits. The factor tables hold
// C x scale factor at 2^14 (2^21 for small scale factors); the code's Q15
// fraction is used whole rather than halved, so the shifts below land on 2^20.
constexpr int kCoarseShift = 15 + 14 - kSampleFractionBits;
constexpr int kFineShift = 15 + 21 - kSampleFractionBits;

// Layer I sample: code V of B + 1 bits.
int32_t requantLayer1(uint32_t V, int B, int K, const FixedTables &T) {
  const int32_t Top = (V >> B) & 1;
  const int32_t Low = static_cast<int32_t>(V & ((1u << B) - 1));
  const int32_t F = (1 << (15 - B)) + (Top ? 0 : -32768) + (Low << (15 - B));  // Q15
  const int64_t Product = int64_t{F} * T.Layer1[B][K];
  return static_cast<int32_t>(K < kLayer1FineFrom ? Product >> kCoarseShift : Product >> kFineShift);
}

// Layer II sample: value V of its class, left-justified in 16 bits first.
int32_t requantLayer2(uint32_t V, const Layer2AllocEntry &E, int K, const FixedTables &T) {
  const int32_t Justified = static_cast<int32_t>((V << (E.nJustifyShift - 16)) & 0xFFFF);
  const int32_t F = Justified + kQuantOffsetQ15[E.nQuantClass] - 32768;  // Q15
  const int64_t Product = int64_t{F} * T.Layer2[E.nQuantClass][K];
  return static_cast<int32_t>(K < kLayer2FineFrom ? Product >> kCoarseShift : Product >> kFineShift);
}

// Runs the filter bank over one block of 32 samples per channel.
void synthesizeBlock(AudioDecoderState &S, int32_t (&Samples)[2][32], int16_t *Out) {
  S.nRingOffset = (S.nRingOffset - 64) & 1023;
  for (int Ch = 0; Ch < S.nChannels; ++Ch)
    synthesize(Samples[Ch], S.Ring[Ch], S.nRingOffset, Out + Ch, S.nChannels);
}

uint32_t decodeLayer1(BitReader &R, AudioDecoderState &S, const AudioHeader &H, const uint8_t *Frame,
                      size_t Avail, int16_t *Out, bool &CrcFailed) {
  const FixedTables &T = fixedTables();
  const int Channels = S.nChannels, Bound = S.nBound;
  uint8_t Alloc[2][32] = {}, Scale[2][32] = {};
  uint32_t Bad = 0;
  const size_t AllocStart = R.position();
  for (int Sb = 0; Sb < 32; ++Sb) {
    for (int Ch = 0; Ch < (Sb < Bound ? Channels : 1); ++Ch)
      Alloc[Ch][Sb] = static_cast<uint8_t>(R.read(4));
    if (Sb >= Bound)
      Alloc[1][Sb] = Alloc[0][Sb];
    if (Alloc[0][Sb] == 15 || Alloc[1][Sb] == 15)
      Bad |= MADEC_BAD_ALLOCATION;
  }
  if (Bad)
    return Bad;
  const size_t AllocBits = R.position() - AllocStart;
  for (int Sb = 0; Sb < 32; ++Sb)
    for (int Ch = 0; Ch < Channels; ++Ch)
      if (Alloc[Ch][Sb]) {
        Scale[Ch][Sb] = static_cast<uint8_t>(R.read(6));
        if (Scale[Ch][Sb] == 63)
          Bad |= MADEC_BAD_SCALEFACTOR;
      }
  if (Bad)
    return Bad;
  if (H.bCrcPresent && frameCrc(Frame, Avail, AllocBits) != ((Frame[4] << 8) | Frame[5])) {
    CrcFailed = true;
    return 0;
  }
  for (int Block = 0; Block < 12; ++Block) {
    int32_t Samples[2][32] = {};
    for (int Sb = 0; Sb < 32; ++Sb) {
      if (Sb < Bound) {
        for (int Ch = 0; Ch < Channels; ++Ch)
          if (const int B = Alloc[Ch][Sb])
            Samples[Ch][Sb] = requantLayer1(R.read(B + 1), B, Scale[Ch][Sb], T);
      } else if (const int B = Alloc[0][Sb]) {
        const uint32_t V = R.read(B + 1);
        for (int Ch = 0; Ch < Channels; ++Ch)
          Samples[Ch][Sb] = requantLayer1(V, B, Scale[Ch][Sb], T);
      }
    }
    synthesizeBlock(S, Samples, Out + Block * 32 * Channels);
  }
  return 0;
}

void readGranuleCodes(BitReader &R, const Layer2AllocEntry &E, uint32_t (&V)[3]) {
  if (E.bGrouped) {
    const uint32_t Levels = kQuantClass[E.nQuantClass].nLevels;
    uint32_t Code = R.read(E.nCodeBits);
    for (int I = 0; I < 3; ++I) {
      V[I] = Code % Levels;
      Code /= Levels;
    }
    // A corrupt code above Levels^3 - 1 leaves a larger last value; it stays
    // within the 16 bits it is justified into, so it only distorts the sound.
    V[2] += Code * Levels;
  } else {
    for (int I = 0; I < 3; ++I)
      V[I] = R.read(E.nCodeBits);
  }
}

uint32_t decodeLayer2(BitReader &R, AudioDecoderState &S, const AudioHeader &H, const uint8_t *Frame,
                      size_t Avail, int16_t *Out, bool &CrcFailed) {
  const FixedTables &T = fixedTables();
  const Layer2AllocTable &A = S.AllocTable;
  const int Channels = S.nChannels, Bound = S.nBound, Subbands = S.nSubbands;
  uint8_t Alloc[2][32] = {}, Select[2][32] = {}, Scale[2][32][3] = {};
  const size_t AllocStart = R.position();
  for (int Sb = 0; Sb < Subbands; ++Sb) {
    for (int Ch = 0; Ch < (Sb < Bound ? Channels : 1); ++Ch)
      Alloc[Ch][Sb] = static_cast<uint8_t>(R.read(A.nAllocBits[Sb]));
    if (Sb >= Bound)
      Alloc[1][Sb] = Alloc[0][Sb];
  }
  for (int Sb = 0; Sb < Subbands; ++Sb)
    for (int Ch = 0; Ch < Channels; ++Ch)
      if (Alloc[Ch][Sb])
        Select[Ch][Sb] = static_cast<uint8_t>(R.read(2));
  const size_t ProtectedBits = R.position() - AllocStart;
  uint32_t Bad = 0;
  for (int Sb = 0; Sb < Subbands; ++Sb)
    for (int Ch = 0; Ch < Channels; ++Ch) {
      if (!Alloc[Ch][Sb])
        continue;
      uint8_t *F = Scale[Ch][Sb];
      switch (Select[Ch][Sb]) {
      case 0:
        F[0] = static_cast<uint8_t>(R.read(6));
        F[1] = static_cast<uint8_t>(R.read(6));
        F[2] = static_cast<uint8_t>(R.read(6));
        break;
      case 1:
        F[0] = F[1] = static_cast<uint8_t>(R.read(6));
        F[2] = static_cast<uint8_t>(R.read(6));
        break;
      case 2:
        F[0] = F[1] = F[2] = static_cast<uint8_t>(R.read(6));
        break;
      default:
        F[0] = static_cast<uint8_t>(R.read(6));
        F[1] = F[2] = static_cast<uint8_t>(R.read(6));
        break;
      }
      if (F[0] == 63 || F[1] == 63 || F[2] == 63)
        Bad |= MADEC_BAD_SCALEFACTOR;
    }
  if (Bad)
    return Bad;
  if (H.bCrcPresent && frameCrc(Frame, Avail, ProtectedBits) != ((Frame[4] << 8) | Frame[5])) {
    CrcFailed = true;
    return 0;
  }
  for (int Granule = 0; Granule < 12; ++Granule) {
    const int Part = Granule / 4;
    int32_t Samples[3][2][32] = {};
    for (int Sb = 0; Sb < Subbands; ++Sb) {
      for (int Ch = 0; Ch < (Sb < Bound ? Channels : 1); ++Ch) {
        const int Value = Alloc[Ch][Sb];
        if (!Value)
          continue;
        const Layer2AllocEntry &E = A.Entry[Sb][Value];
        uint32_t V[3];
        readGranuleCodes(R, E, V);
        const int Last = Sb < Bound ? Ch : Channels - 1;
        for (int C = Ch; C <= Last; ++C)
          for (int I = 0; I < 3; ++I)
            Samples[I][C][Sb] = requantLayer2(V[I], E, Scale[C][Sb][Part], T);
      }
    }
    for (int I = 0; I < 3; ++I)
      synthesizeBlock(S, Samples[I], Out + (Granule * 3 + I) * 32 * Channels);
  }
  return 0;
}

}  // namespace

void madecInit(AudioDecoderState *State, AudioHeader *Header) {
  std::memset(State, 0, sizeof *State);
  State->pHeader = Header;
  State->nAllocTableIndex = -1;
  State->nRingOffset = 64;
  State->nChannels = 2;
  (void)fixedTables();
}

void madecFree(AudioDecoderState *State) { State->nAllocTableIndex = -1; }

void madecDecodeFrame(AudioFrameDesc *Desc, AudioDecoderState *State, AudioHeader *Header) {
  Desc->dwOutBytes = 0;
  const uint8_t *const Start = Desc->pInput;
  size_t Size = Desc->dwInputBits / 8;
  size_t Pos = Desc->dwBitOffset ? 1 : 0;  // align to a byte

  // Sync search: the 12 bits 0xFFF at a byte boundary.
  for (; Pos + 1 < Size; ++Pos)
    if (Start[Pos] == 0xFF && (Start[Pos + 1] & 0xF0) == 0xF0)
      break;
  if (Pos + 1 >= Size) {
    Desc->dwResult = MADEC_NO_SYNC;
    return;
  }
  const uint8_t *Frame = Start + Pos;
  const size_t Avail = Size - Pos;
  if (Avail < 4) {
    Desc->pInput = Frame;
    Desc->dwResult = MADEC_MORE_DATA;
    return;
  }
  AudioHeader H{};
  parseHeader(Frame, H);
  *Header = H;
  if (const uint32_t Bad = checkHeader(H)) {
    Desc->dwResult = Bad;
    return;
  }
  const uint32_t Length = advanceLength(H);
  // The whole frame must be present: without padding the rounded length is
  // what the check asks for, and bits past the end read as zeros either way.
  if (Avail < roundedLength(H) || Avail < 4) {
    Desc->pInput = Frame;
    Desc->dwResult = MADEC_MORE_DATA;
    return;
  }

  AudioDecoderState &S = *State;
  S.pHeader = Header;
  S.nMode = H.nMode;
  S.nChannels = H.nMode == 3 ? 1 : 2;
  if (H.nLayer == 1) {
    S.nSubbands = 32;
  } else {
    const int Table = chooseAllocTable(kBitrateKbps[1][H.nBitrateIndex], S.nChannels, H.nFrequencyIndex);
    if (Table != S.nAllocTableIndex) {
      expandAllocTable(Table, S.AllocTable);
      S.nAllocTableIndex = Table;
    }
    S.nSubbands = kAllocTables[Table].nSubbands;
  }
  S.nBound = H.nMode == 1 ? 4 + 4 * H.nModeExtension : S.nSubbands;
  if (S.nBound > S.nSubbands)
    S.nBound = S.nSubbands;

  // Only the frame's own bytes are read, never those of the next frame.
  const size_t FrameBytes = Length < Avail ? Length : Avail;
  BitReader R(Frame, FrameBytes);
  R.read(16);
  R.read(16);
  if (H.bCrcPresent)
    R.read(16);

  const uint32_t Samples = H.nLayer == 1 ? 384 : 1152;
  const uint32_t OutBytes = Samples * 2 * static_cast<uint32_t>(S.nChannels);
  bool CrcFailed = false;
  const uint32_t Bad = H.nLayer == 1 ? decodeLayer1(R, S, H, Frame, FrameBytes, Desc->pOutput, CrcFailed)
                                     : decodeLayer2(R, S, H, Frame, FrameBytes, Desc->pOutput, CrcFailed);
  if (Bad) {
    Desc->dwResult = Bad;
    return;
  }
  if (CrcFailed) {
    // A damaged frame plays as silence of its full length, so the caller's
    // timing stays right and no stale or uninitialised memory is heard.
    std::memset(Desc->pOutput, 0, OutBytes);
    ++S.nCrcFailures;
  }
  Desc->dwOutBytes = OutBytes;
  Desc->dwResult = MADEC_OK;
  // A last frame may lack its padding byte (the completeness check does not
  // count it): the position never moves past the end of the input.
  Desc->pInput = Frame + FrameBytes;
  Desc->dwBitsConsumed = static_cast<uint32_t>((Pos + FrameBytes) * 8) + Desc->dwBitOffset;
}
