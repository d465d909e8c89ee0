// Unit tests of the Layer I/II decoder core on frames built bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "codec/madec/madec_core.h"
#include "codec/madec/madec_tables.h"
#include "codec/madec/synthesis.h"

namespace {

class BitWriter {
public:
  void put(uint32_t Value, int Bits) {
    for (int I = Bits - 1; I >= 0; --I) {
      if (Count % 8 == 0)
        Bytes.push_back(0);
      if ((Value >> I) & 1)
        Bytes.back() |= static_cast<uint8_t>(0x80 >> (Count % 8));
      ++Count;
    }
  }
  size_t bits() const { return Count; }
  std::vector<uint8_t> Bytes;

private:
  size_t Count = 0;
};

// What a test frame holds; fields a layer does not use are ignored.
struct FrameSpec {
  int Layer = 1;          // 1 or 2
  bool Crc = false;
  int BitrateIndex = 12;
  int FrequencyIndex = 0;
  int Padding = 0;
  int Mode = 0;
  int ModeExtension = 0;
  uint8_t Alloc[2][32] = {};
  uint8_t Scale[2][32] = {};
  // Layer I: 12 blocks; Layer II: 12 granules x 3 values (one code per value).
  uint32_t Sample[36][2][32] = {};
};

// Layer II allocation widths of table a (stereo 48 kHz at 112 kbit/s and up).
const int kTableABits[27] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2};

uint16_t crc16(const std::vector<uint8_t> &Frame, size_t ProtectedBits) {
  uint16_t Crc = 0xFFFF;
  auto Feed = [&](int Bit) {
    const int Top = (Crc >> 15) & 1;
    Crc = static_cast<uint16_t>(Crc << 1);
    if (Top ^ Bit)
      Crc ^= 0x8005;
  };
  for (int I = 16; I < 32; ++I)
    Feed((Frame[I / 8] >> (7 - I % 8)) & 1);
  for (size_t I = 48; I < 48 + ProtectedBits; ++I)
    Feed((Frame[I / 8] >> (7 - I % 8)) & 1);
  return Crc;
}

size_t frameLength(const FrameSpec &S) {
  static const int L1[] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
  static const int L2[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  static const int Hz[] = {44100, 48000, 32000};
  if (S.Layer == 1)
    return size_t(12000 * L1[S.BitrateIndex] / Hz[S.FrequencyIndex] + S.Padding) * 4;
  return size_t(144000 * L2[S.BitrateIndex] / Hz[S.FrequencyIndex] + S.Padding);
}

std::vector<uint8_t> buildFrame(const FrameSpec &S) {
  const int Channels = S.Mode == 3 ? 1 : 2;
  const int Subbands = S.Layer == 1 ? 32 : 27;
  const int Bound = S.Mode == 1 ? 4 + 4 * S.ModeExtension : Subbands;
  BitWriter W;
  W.put(0xFFF, 12);
  W.put(1, 1);
  W.put(S.Layer == 1 ? 3 : 2, 2);
  W.put(S.Crc ? 0 : 1, 1);
  W.put(static_cast<uint32_t>(S.BitrateIndex), 4);
  W.put(static_cast<uint32_t>(S.FrequencyIndex), 2);
  W.put(static_cast<uint32_t>(S.Padding), 1);
  W.put(0, 1);
  W.put(static_cast<uint32_t>(S.Mode), 2);
  W.put(static_cast<uint32_t>(S.ModeExtension), 2);
  W.put(0, 4);
  if (S.Crc)
    W.put(0, 16);
  const size_t ProtectedStart = W.bits();
  auto AllocBits = [&](int Sb) { return S.Layer == 1 ? 4 : kTableABits[Sb]; };
  for (int Sb = 0; Sb < Subbands; ++Sb)
    for (int Ch = 0; Ch < (Sb < Bound ? Channels : 1); ++Ch)
      W.put(S.Alloc[Ch][Sb], AllocBits(Sb));
  auto Allocated = [&](int Ch, int Sb) { return Sb < Bound ? S.Alloc[Ch][Sb] : S.Alloc[0][Sb]; };
  if (S.Layer == 2)
    for (int Sb = 0; Sb < Subbands; ++Sb)
      for (int Ch = 0; Ch < Channels; ++Ch)
        if (Allocated(Ch, Sb))
          W.put(2, 2);  // one scale factor for the whole frame
  const size_t ProtectedBits = W.bits() - ProtectedStart;
  for (int Sb = 0; Sb < Subbands; ++Sb)
    for (int Ch = 0; Ch < Channels; ++Ch)
      if (Allocated(Ch, Sb))
        W.put(S.Scale[Ch][Sb], 6);
  for (int Block = 0; Block < 12; ++Block)
    for (int Sb = 0; Sb < Subbands; ++Sb)
      for (int Ch = 0; Ch < (Sb < Bound ? Channels : 1); ++Ch) {
        const int A = Allocated(Ch, Sb);
        if (!A)
          continue;
        if (S.Layer == 1) {
          W.put(S.Sample[Block][Ch][Sb], A + 1);
        } else {
          // Only allocation 2 of the low subbands is used here: 7 levels, 3-bit codes.
          for (int I = 0; I < 3; ++I)
            W.put(S.Sample[Block * 3 + I][Ch][Sb], 3);
        }
      }
  std::vector<uint8_t> Frame = W.Bytes;
  Frame.resize(frameLength(S), 0);
  if (S.Crc) {
    const uint16_t Crc = crc16(Frame, ProtectedBits);
    Frame[4] = static_cast<uint8_t>(Crc >> 8);
    Frame[5] = static_cast<uint8_t>(Crc);
  }
  return Frame;
}

// A frame with sound in a few subbands of both channels.
FrameSpec toneFrame(int Layer) {
  FrameSpec S;
  S.Layer = Layer;
  if (Layer == 2) {
    S.BitrateIndex = 10;  // 192 kbit/s
    S.FrequencyIndex = 1;
  }
  for (int Sb : {0, 2, 13, 20}) {
    if (Layer == 2 && Sb > 2)
      continue;
    for (int Ch = 0; Ch < 2; ++Ch) {
      S.Alloc[Ch][Sb] = Layer == 1 ? 5 : 2;
      S.Scale[Ch][Sb] = static_cast<uint8_t>(8 + 3 * Ch);
      for (int B = 0; B < 36; ++B)
        S.Sample[B][Ch][Sb] = Layer == 1 ? uint32_t((B * 7 + Sb + Ch) % 63) : uint32_t((B + Sb + Ch) % 7);
    }
  }
  return S;
}

struct Decoded {
  uint32_t Result;
  size_t Advance;
  uint32_t OutBytes;
  uint32_t BitsConsumed;
  std::vector<int16_t> Pcm;
};

Decoded decode(const std::vector<uint8_t> &Bytes, AudioDecoderState &State, AudioHeader &Header) {
  Decoded D{};
  D.Pcm.assign(1152 * 2, 0x5555);
  AudioFrameDesc Desc{Bytes.data(), D.Pcm.data(), 0, 0, 0, 6400, static_cast<uint32_t>(Bytes.size() * 8)};
  madecDecodeFrame(&Desc, &State, &Header);
  D.Result = Desc.dwResult;
  D.Advance = static_cast<size_t>(Desc.pInput - Bytes.data());
  D.OutBytes = Desc.dwOutBytes;
  D.BitsConsumed = Desc.dwBitsConsumed;
  D.Pcm.resize(Desc.dwOutBytes / 2);
  return D;
}

Decoded decodeFresh(const std::vector<uint8_t> &Bytes) {
  AudioDecoderState State;
  AudioHeader Header;
  madecInit(&State, &Header);
  Decoded D = decode(Bytes, State, Header);
  madecFree(&State);
  return D;
}

struct HeaderCase {
  const char *Name;
  uint8_t Bytes[4];
  uint32_t Result;
};
const HeaderCase kHeaderCases[] = {
    {"Layer II mono at 224 kbit/s", {0xFF, 0xFD, 0xB4, 0xC0}, MADEC_BAD_MODE_BITRATE},
    {"Layer II stereo at 56 kbit/s", {0xFF, 0xFD, 0x34, 0x00}, MADEC_BAD_MODE_BITRATE},
    {"Layer II joint stereo at 80 kbit/s", {0xFF, 0xFD, 0x54, 0x40}, MADEC_BAD_MODE_BITRATE},
    {"bit-rate index 15", {0xFF, 0xFD, 0xF4, 0x00}, MADEC_BAD_BITRATE},
    {"free format", {0xFF, 0xFD, 0x04, 0x00}, MADEC_BAD_BITRATE},
    {"frequency index 3", {0xFF, 0xFD, 0x9C, 0x00}, MADEC_BAD_FREQUENCY},
    {"MPEG-2 ID", {0xFF, 0xF5, 0x94, 0x00}, MADEC_BAD_ID},
    {"Layer III", {0xFF, 0xFB, 0x94, 0x00}, MADEC_BAD_LAYER},
    {"reserved layer", {0xFF, 0xF9, 0x94, 0x00}, MADEC_BAD_LAYER},
    {"MPEG-2 ID and frequency index 3", {0xFF, 0xF5, 0x9C, 0x00}, MADEC_BAD_ID | MADEC_BAD_FREQUENCY},
};

TEST(MadecHeader, RefusedHeadersLeaveThePositionAndWriteNothing) {
  for (const HeaderCase &C : kHeaderCases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Bytes(C.Bytes, C.Bytes + 4);
    Bytes.resize(2000, 0);
    const Decoded D = decodeFresh(Bytes);
    EXPECT_EQ(D.Result, C.Result);
    EXPECT_EQ(D.Advance, 0u);
    EXPECT_EQ(D.OutBytes, 0u);
  }
}

TEST(MadecFraming, SyncSearchAndIncompleteFrames) {
  const std::vector<uint8_t> Frame = buildFrame(toneFrame(2));
  std::vector<uint8_t> Junk = {0x00, 0x12, 0x34};

  // No sync anywhere: 2, nothing moves.
  EXPECT_EQ(decodeFresh(Junk).Result, MADEC_NO_SYNC);
  EXPECT_EQ(decodeFresh(Junk).Advance, 0u);

  // Half a frame after some junk: 1, the position at the header.
  std::vector<uint8_t> Half = Junk;
  Half.insert(Half.end(), Frame.begin(), Frame.begin() + Frame.size() / 2);
  Decoded D = decodeFresh(Half);
  EXPECT_EQ(D.Result, MADEC_MORE_DATA);
  EXPECT_EQ(D.Advance, Junk.size());
  EXPECT_EQ(D.OutBytes, 0u);

  // Only the sync and one more byte: 1 as well.
  std::vector<uint8_t> Short = Junk;
  Short.insert(Short.end(), Frame.begin(), Frame.begin() + 3);
  D = decodeFresh(Short);
  EXPECT_EQ(D.Result, MADEC_MORE_DATA);
  EXPECT_EQ(D.Advance, Junk.size());

  // The whole frame after the junk: decoded, the position just past it.
  std::vector<uint8_t> Whole = Junk;
  Whole.insert(Whole.end(), Frame.begin(), Frame.end());
  D = decodeFresh(Whole);
  EXPECT_EQ(D.Result, MADEC_OK);
  EXPECT_EQ(D.Advance, Junk.size() + Frame.size());
  EXPECT_EQ(D.BitsConsumed, (Junk.size() + Frame.size()) * 8);
  EXPECT_EQ(D.OutBytes, 1152u * 4);
}

TEST(MadecFraming, PaddedLayer1FrameAt44kAnd384kAdvances420Bytes) {
  FrameSpec S = toneFrame(1);
  S.Padding = 1;
  std::vector<uint8_t> Stream = buildFrame(S);
  ASSERT_EQ(Stream.size(), 420u);
  S.Padding = 0;
  const std::vector<uint8_t> Second = buildFrame(S);
  Stream.insert(Stream.end(), Second.begin(), Second.end());

  AudioDecoderState State;
  AudioHeader Header;
  madecInit(&State, &Header);
  Decoded D = decode(Stream, State, Header);
  EXPECT_EQ(D.Result, MADEC_OK);
  EXPECT_EQ(D.Advance, 420u);
  EXPECT_EQ(D.OutBytes, 384u * 4);
  EXPECT_EQ(Header.nPadding, 1);
  const std::vector<uint8_t> Rest(Stream.begin() + 420, Stream.end());
  D = decode(Rest, State, Header);
  EXPECT_EQ(D.Result, MADEC_OK);
  EXPECT_EQ(D.Advance, 416u);
}

// A frame whose CRC does not match plays as silence of the full frame length,
// never as whatever the output area held before.
TEST(MadecCrc, MismatchGivesSilenceOfTheWholeFrame) {
  for (int Layer : {1, 2}) {
    SCOPED_TRACE(Layer);
    FrameSpec S = toneFrame(Layer);
    S.Crc = true;
    std::vector<uint8_t> Frame = buildFrame(S);

    AudioDecoderState State;
    AudioHeader Header;
    madecInit(&State, &Header);
    // Two good frames first, so the filter bank holds sound when the bad one comes.
    for (int I = 0; I < 2; ++I) {
      const Decoded Good = decode(Frame, State, Header);
      ASSERT_EQ(Good.Result, MADEC_OK);
      EXPECT_NE(std::count(Good.Pcm.begin(), Good.Pcm.end(), 0), static_cast<long>(Good.Pcm.size()));
    }
    EXPECT_EQ(State.nCrcFailures, 0u);

    Frame[5] ^= 0x01;
    const Decoded Bad = decode(Frame, State, Header);
    EXPECT_EQ(Bad.Result, MADEC_OK);
    EXPECT_EQ(Bad.Advance, Frame.size());
    ASSERT_EQ(Bad.OutBytes, (Layer == 1 ? 384u : 1152u) * 4);
    EXPECT_EQ(std::count(Bad.Pcm.begin(), Bad.Pcm.end(), 0), static_cast<long>(Bad.Pcm.size()));
    EXPECT_EQ(State.nCrcFailures, 1u);
  }
}

// Above the joint-stereo bound both channels share allocation and samples but
// keep their own scale factors: the same content coded as plain stereo must
// decode to the same PCM.
TEST(MadecJointStereo, SharedSubbandsDecodeLikePlainStereo) {
  for (int Layer : {1, 2}) {
    SCOPED_TRACE(Layer);
    FrameSpec Stereo = toneFrame(Layer);
    // Layer II: put sound above the bound of mode extension 0 (subband 4).
    const int High = Layer == 1 ? 20 : 6;
    const int Value = Layer == 1 ? 3 : 0;
    if (Layer == 2)
      for (int Sb : {0, 2, 6})
        for (int Ch = 0; Ch < 2; ++Ch)
          Stereo.Alloc[Ch][Sb] = Sb == 6 ? 3 : 2;  // subband 6, allocation 3 = 7 levels in table a
    for (int Ch = 0; Ch < 2; ++Ch) {
      Stereo.Alloc[Ch][High] = static_cast<uint8_t>(Layer == 1 ? 4 : 3);
      Stereo.Scale[Ch][High] = static_cast<uint8_t>(5 + 9 * Ch);
      for (int B = 0; B < 36; ++B)
        Stereo.Sample[B][Ch][High] = uint32_t((B * 5 + Value) % (Layer == 1 ? 31 : 7));
    }
    const int Bound = Layer == 1 ? 12 : 4;
    for (int Sb = Bound; Sb < 32; ++Sb) {  // same allocation and samples, own scale factors
      Stereo.Alloc[1][Sb] = Stereo.Alloc[0][Sb];
      for (int B = 0; B < 36; ++B)
        Stereo.Sample[B][1][Sb] = Stereo.Sample[B][0][Sb];
    }
    FrameSpec Joint = Stereo;
    Joint.Mode = 1;
    Joint.ModeExtension = Layer == 1 ? 2 : 0;  // bound 12 (Layer I) or 4 (Layer II)
    const Decoded A = decodeFresh(buildFrame(Stereo));
    const Decoded B = decodeFresh(buildFrame(Joint));
    ASSERT_EQ(A.Result, MADEC_OK);
    ASSERT_EQ(B.Result, MADEC_OK);
    EXPECT_EQ(A.Pcm, B.Pcm);
    // The shared subband really is heard in both channels with its own level.
    EXPECT_NE(std::count(B.Pcm.begin(), B.Pcm.end(), 0), static_cast<long>(B.Pcm.size()));
  }
}

TEST(MadecRequant, BadAllocationAndScaleFactorAreRefused) {
  FrameSpec S = toneFrame(1);
  S.Alloc[1][2] = 15;
  EXPECT_EQ(decodeFresh(buildFrame(S)).Result, MADEC_BAD_ALLOCATION);
  S = toneFrame(1);
  S.Scale[0][13] = 63;
  EXPECT_EQ(decodeFresh(buildFrame(S)).Result, MADEC_BAD_SCALEFACTOR);
  S = toneFrame(2);
  S.Scale[1][0] = 63;
  const Decoded D = decodeFresh(buildFrame(S));
  EXPECT_EQ(D.Result, MADEC_BAD_SCALEFACTOR);
  EXPECT_EQ(D.Advance, 0u);
  EXPECT_EQ(D.OutBytes, 0u);
}

// Every cut of a frame and seeded random corruption: each call ends with a
// code, keeps the position inside the input and writes at most one frame.
TEST(MadecBounds, TruncatedAndCorruptFramesStayInsideTheInput) {
  for (int Layer : {1, 2}) {
    for (int Padding : {0, 1}) {
      // A padded frame counts as complete without its padding (4 bytes in
      // Layer I, 1 in Layer II), but the position stays inside the input.
      FrameSpec S = toneFrame(Layer);
      S.Padding = Padding;
      const std::vector<uint8_t> Frame = buildFrame(S);
      const size_t Complete = Frame.size() - (Padding ? (Layer == 1 ? 4 : 1) : 0);
      for (size_t Cut = 0; Cut <= Frame.size(); ++Cut) {
        const std::vector<uint8_t> Part(Frame.begin(), Frame.begin() + static_cast<long>(Cut));
        const Decoded D = decodeFresh(Part);
        EXPECT_LE(D.Advance, Cut);
        EXPECT_EQ(D.Result == MADEC_OK, Cut >= Complete) << "Layer " << Layer << " cut at " << Cut;
      }
    }
    const std::vector<uint8_t> Frame = buildFrame(toneFrame(Layer));
    const unsigned Seed = 20261216u + static_cast<unsigned>(Layer);
    std::mt19937 Rng(Seed);
    SCOPED_TRACE(Seed);
    for (int Round = 0; Round < 500; ++Round) {
      std::vector<uint8_t> Bad = Frame;
      for (int Flip = 0; Flip < 6; ++Flip)
        Bad[Rng() % Bad.size()] ^= static_cast<uint8_t>(1u << (Rng() % 8));
      Bad.resize(Rng() % (Bad.size() + 1));
      const Decoded D = decodeFresh(Bad);
      EXPECT_LE(D.Advance, Bad.size());
      EXPECT_LE(D.OutBytes, 1152u * 4);
    }
  }
}

}  // namespace

namespace {
// The fixed-point factor tables against the worked values they must hold.
TEST(MadecTables, RequantisationFactorsStartAsExpected) {
  const madec::FixedTables &T = madec::fixedTables();
  const int32_t Layer1Row1[] = {43691, 34677, 27523, 21845};
  const int32_t Layer2Row0[] = {43691, 34677, 27523};
  const int32_t Layer2Row1[] = {52429, 41613, 33028};
  for (int K = 0; K < 4; ++K)
    EXPECT_EQ(T.Layer1[1][K], Layer1Row1[K]) << K;
  for (int K = 0; K < 3; ++K) {
    EXPECT_EQ(T.Layer2[0][K], Layer2Row0[K]) << K;
    EXPECT_EQ(T.Layer2[1][K], Layer2Row1[K]) << K;
  }
  // Index 63 is the forbidden scale factor; the fine scale takes over at 20 (I) and 21 (II).
  EXPECT_EQ(T.Layer1[14][63], 0);
  EXPECT_EQ(T.Layer2[16][63], 0);
  EXPECT_GT(T.Layer1[1][20], T.Layer1[1][19]);
  EXPECT_GT(T.Layer2[1][21], T.Layer2[1][20]);
  // Window symmetry of the standard: D[i] = -D[512 - i] except at multiples of 64.
  for (int I = 1; I < 512; ++I) {
    if (I % 64) {
      EXPECT_EQ(T.Window[I], -T.Window[512 - I]) << I;
    }
  }
}
// The filter bank's input bound holds for every sample the requantiser can
// make: the largest code (with the class's offset, Q15) times each factor
// (C x scale factor, at 2^14 or for small scale factors 2^21).
TEST(MadecTables, RequantisedSamplesStayWithinTheFilterBanksBound) {
  const madec::FixedTables &T = madec::fixedTables();
  const double Bound = double(madec::kMaxSubbandSample) / (1 << madec::kSampleFractionBits);
  auto value = [](double Code, int32_t Factor, bool Fine) { return Code / 32768 * Factor / (Fine ? 1 << 21 : 1 << 14); };
  double Largest = 0;
  for (int K = 0; K < 63; ++K) {
    for (int B = 1; B < 15; ++B)
      Largest = std::max(Largest, value(32768, T.Layer1[B][K], K >= madec::kLayer1FineFrom));
    for (int Q = 0; Q < 17; ++Q)
      Largest = std::max(Largest, value(0xFFFF + madec::kQuantOffsetQ15[Q] - 32768, T.Layer2[Q][K],
                                        K >= madec::kLayer2FineFrom));
  }
  EXPECT_GT(Largest, 4.0);
  EXPECT_LT(Largest, Bound);
}

// The AVX2 halves against the plain ones. Matrixing: random subband
// samples from small values up to the bound the filter bank takes, and
// blocks of the extremes. Windowing: random rings from small values to the
// int32 extremes (where the clamps act), at every ring position, mono and
// stereo strides.
TEST(MadecSynthesis, Avx2MatrixMatchesPlain) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2"))
    GTEST_SKIP() << "no AVX2 on this processor";
  constexpr int32_t Max = madec::kMaxSubbandSample;
  std::mt19937 Rng(2026);
  for (int Round = 0; Round < 2000; ++Round) {
    const int Bits = 8 + Round % 17;  // up to +-2^23, the bound
    int32_t Samples[32];
    for (int32_t &V : Samples)
      V = static_cast<int32_t>(Rng() % (1u << Bits)) - (1 << (Bits - 1));
    if (Round % 7 == 6)
      for (int I = 0; I < 32; ++I)
        Samples[I] = (Rng() & 1) ? Max : -Max;
    int32_t Want[32], Got[32];
    madec::synthesisMatrix_c(Samples, Want);
    madec::synthesisMatrix_avx2(Samples, Got);
    ASSERT_TRUE(std::equal(std::begin(Want), std::end(Want), std::begin(Got))) << "round " << Round;
  }
#else
  GTEST_SKIP() << "no AVX2 twin in this build";
#endif
}

TEST(MadecSynthesis, Avx2WindowMatchesPlain) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2"))
    GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 Rng(2027);
  for (int Round = 0; Round < 24; ++Round) {
    std::vector<int32_t> Ring(1024);
    const int Bits = 8 + Round;  // up to full 32-bit values
    for (int32_t &V : Ring)
      V = Bits >= 32 ? static_cast<int32_t>(Rng()) : static_cast<int32_t>(Rng() % (1u << Bits)) - (1 << (Bits - 1));
    if (Round % 5 == 4)
      for (int I = 0; I < 1024; I += 3) Ring[size_t(I)] = I % 2 ? INT32_MAX : INT32_MIN;
    for (int Offset = 0; Offset < 1024; Offset += 64)
      for (int Stride : {1, 2}) {
        int16_t Want[64], Got[64];
        std::fill(std::begin(Want), std::end(Want), int16_t{0x5A5A});
        std::fill(std::begin(Got), std::end(Got), int16_t{0x5A5A});
        madec::synthesisWindow_c(Ring.data(), Offset, Want, Stride);
        madec::synthesisWindow_avx2(Ring.data(), Offset, Got, Stride);
        ASSERT_TRUE(std::equal(std::begin(Want), std::end(Want), std::begin(Got)))
            << "round " << Round << " offset " << Offset << " stride " << Stride;
      }
  }
#else
  GTEST_SKIP() << "no AVX2 twin in this build";
#endif
}

}  // namespace
