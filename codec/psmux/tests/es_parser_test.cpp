#include <gtest/gtest.h>

#include "codec/psmux/es_parser.h"
#include "codec/psmux/tests/canned_streams.h"

using namespace psmux_test;
using psmux::AccessUnit;

// At 44.1 kHz a Layer II frame lasts 705306 + 6/49 ticks: the 49ths add one
// tick on the frames where they cross 49 (frame 9 is the first: 54/49).
TEST(AudioParser, FortyNinthsAtFortyFourOne) {
  psmux::AudioParser P;
  const uint64_t Start = 24300000;
  P.restart(Start);
  Bytes Es;
  for (int K = 0; K < 50; ++K)
    append(Es, audioFrame(0xFD, 0xB0, 731, uint8_t(K)));  // 224 kbit/s, no padding
  psmux::AuRing Out;
  uint32_t Framed = 0;
  const psmux::TakeInResult R = P.takeIn({Es.data(), uint32_t(Es.size()), nullptr, 0, true}, Out, Framed);
  ASSERT_TRUE(R.Ok);
  EXPECT_EQ(Framed, Es.size());
  ASSERT_EQ(Out.size(), 50u);
  for (uint32_t K = 0; K < 50; ++K) {
    EXPECT_EQ(Out[K].Pts, Start + K * 705306ull + (6 * K) / 49) << "frame " << K;
    EXPECT_EQ(Out[K].Dts, Out[K].Pts);
  }
  EXPECT_EQ(Out[9].Pts - Out[8].Pts, 705307u);
  EXPECT_EQ(Out[49].Pts, Start + 34560000u);  // 49 frames are exactly 1.28 s
}

TEST(AudioParser, FrameLengths) {
  const struct {
    uint8_t B1, B2;
    uint32_t Length;
  } Cases[] = {
      {0xFD, 0xB0, 731},  // Layer II 224k 44.1 kHz
      {0xFD, 0xB2, 732},  // with padding
      {0xFD, 0xB4, 672},  // 48 kHz
      {0xFD, 0xB8, 1008}, // 32 kHz
      {0xFF, 0x40, 136},  // Layer I 128k 44.1 kHz: (12 x 128000 / 44100) x 4
      {0xFD, 0xF0, 0},    // bit-rate index 15
      {0xFD, 0x0C, 0},    // free format / reserved frequency
      {0xF5, 0xB0, 0},    // MPEG-2 ID
  };
  for (const auto &C : Cases) {
    const uint8_t H[4] = {0xFF, C.B1, C.B2, 0};
    EXPECT_EQ(psmux::mpegAudioFrameLength(H), C.Length) << std::hex << int(C.B1) << " " << int(C.B2);
  }
}

TEST(AudioParser, FinalBlockEndingInsideAFrameFails) {
  psmux::AudioParser P;
  P.restart(0);
  Bytes Es = audioFrame(0xFD, 0xB0, 731, 1);
  Es.resize(700);
  psmux::AuRing Out;
  uint32_t Framed = 0;
  EXPECT_TRUE(P.takeIn({Es.data(), 700, nullptr, 0, false}, Out, Framed).Ok);  // waits for more
  EXPECT_EQ(Framed, 0u);
  EXPECT_FALSE(P.takeIn({Es.data(), 700, nullptr, 0, true}, Out, Framed).Ok);
}

// Coded order I0 P3 B1 B2 P6 B4 B5, 3600-tick pictures from 100000: each
// reference picture is shown when the next one is decoded; the last one a
// period after the last decode. Headers go with the picture after them.
TEST(VideoParser, TimeStampsInCodedOrder) {
  psmux::VideoParser P;
  P.restart(100000, 3600);
  Bytes Es = videoHeaders();
  const uint32_t Types[7] = {1, 2, 3, 3, 2, 3, 3};
  for (uint32_t T : Types)
    append(Es, picture(T, 40, uint8_t(T)));
  psmux::AuRing Out;
  const uint8_t Flags[7] = {1, 0, 0, 0, 1, 0, 0};
  // Split where the encoder would: before the second picture.
  const uint32_t Split = 20 + 40;
  auto R1 = P.takeIn({Es.data(), Split, Flags, 7, false}, Out);
  ASSERT_TRUE(R1.Ok);
  // The headers end where the I picture starts; the I picture waits for its
  // end and for the next reference picture, which gives its PTS.
  ASSERT_EQ(Out.size(), 1u);
  EXPECT_EQ(Out[0].Type, psmux::AU_HEADERS);
  auto R2 = P.takeIn({Es.data() + Split, uint32_t(Es.size()) - Split, Flags + R1.FlagsUsed, 7 - R1.FlagsUsed, true}, Out);
  ASSERT_TRUE(R2.Ok);
  EXPECT_EQ(R1.FlagsUsed + R2.FlagsUsed, 7u);
  ASSERT_EQ(Out.size(), 8u);  // the headers are still at the front
  const struct {
    uint32_t Type, Size;
    uint64_t Dts, Pts;
    uint32_t Flag;
  } Want[8] = {
      {psmux::AU_HEADERS, 20, 100000, 100000, 0},
      {psmux::AU_I, 40, 100000, 103600, 1},
      {psmux::AU_P, 40, 103600, 114400, 0},
      {psmux::AU_B, 40, 107200, 107200, 0},
      {psmux::AU_B, 40, 110800, 110800, 0},
      {psmux::AU_P, 40, 114400, 125200, 1},
      {psmux::AU_B, 40, 118000, 118000, 0},
      {psmux::AU_B, 40, 121600, 121600, 0},
  };
  for (uint32_t I = 0; I < 8; ++I) {
    EXPECT_EQ(Out[I].Type, Want[I].Type) << I;
    EXPECT_EQ(Out[I].Size, Want[I].Size) << I;
    EXPECT_EQ(Out[I].Dts, Want[I].Dts) << I;
    EXPECT_EQ(Out[I].Pts, Want[I].Pts) << I;
    EXPECT_EQ(Out[I].Flag, Want[I].Flag) << I;
  }
}

TEST(VideoParser, HeaderOrderErrors) {
  const uint8_t SeqSeq[] = {0, 0, 1, 0xB3, 0x80, 0x80, 0, 0, 1, 0xB3, 0x80};
  const uint8_t GopSeq[] = {0, 0, 1, 0xB8, 0x80, 0x80, 0, 0, 1, 0xB3, 0x80};
  for (const uint8_t *Es : {SeqSeq, GopSeq}) {
    psmux::VideoParser P;
    P.restart(0, 3600);
    psmux::AuRing Out;
    EXPECT_FALSE(P.takeIn({Es, 11, nullptr, 0, false}, Out).Ok);
  }
}
