// The de-interlacing modes and colour converters: hand-worked values run on
// both engines, and the SSE2 kernels against their plain twins on random
// pictures of many sizes.
#include "filters/progscan/engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace progscan {
namespace {

using Bytes = std::vector<uint8_t>;

// A YUY2 picture whose every pixel of line k has luma Luma[k] and chroma Chroma[k].
Bytes flatPicture(int Width, const std::vector<int> &Luma, const std::vector<int> &Chroma) {
  Bytes P;
  for (size_t K = 0; K < Luma.size(); ++K)
    for (int X = 0; X < Width; ++X) {
      P.push_back(uint8_t(Luma[K]));
      P.push_back(uint8_t(Chroma[K]));
    }
  return P;
}

class EngineTest : public ::testing::TestWithParam<bool> {
protected:
  std::unique_ptr<ProgscanEngine> Engine =
      GetParam() ? std::unique_ptr<ProgscanEngine>(new Sse2ProgscanEngine) : std::unique_ptr<ProgscanEngine>(new PlainProgscanEngine);
};

TEST_P(EngineTest, AverageRebuildsTheBottomFieldFromItsNeighbours) {
  const int W = 16, H = 4;
  const Bytes Src = flatPicture(W, {10, 200, 13, 77}, {10, 0, 13, 77});
  Bytes Dst(Src.size(), 0xEE);
  Engine->Process(kModeAverage, Src.data(), Dst.data(), W, H, W);
  for (int X = 0; X < 2 * W; ++X) {
    ASSERT_EQ(Dst[X], Src[X]) << X;
    ASSERT_EQ(Dst[2 * W + X], 12) << X;  // (10 + 13 + 1) >> 1, whatever line 1 held
    ASSERT_EQ(Dst[4 * W + X], 13) << X;
    ASSERT_EQ(Dst[6 * W + X], 77) << X;  // no even line below: copied
  }
}

struct Triple {
  int Above, Self, Below;
  int Luma;
};

TEST_P(EngineTest, AdaptiveBlendsOnlyCombPoints) {
  const Triple Cases[] = {
      {100, 140, 100, 100},  // > 32: mean of the neighbours
      {100, 130, 100, 108},  // > 24
      {100, 120, 100, 110},  // > 16
      {100, 110, 100, 107},  // > 8
      {100, 108, 100, 108},  // too shallow
      {100, 132, 100, 108},  // exactly 32 falls to the 24 rule
      {100, 133, 100, 100},
      {100, 60, 100, 100},    // combs downwards too
      {100, 140, 180, 140},  // a ramp is no comb
      {100, 100, 160, 100},  // equal neighbours never comb
      {160, 100, 100, 100},
      {0, 255, 0, 0},
      {255, 0, 255, 255},
  };
  for (const Triple &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Above << "," << C.Self << "," << C.Below);
    const int W = 12, H = 4;
    const Bytes Src = flatPicture(W, {C.Above, C.Self, C.Below, 0}, {128, 128, 128, 0});
    Bytes Dst(Src.size(), 0xEE);
    Engine->Process(kModeAdaptive0, Src.data(), Dst.data(), W, H, W);
    for (int X = 0; X < W; ++X)
      ASSERT_EQ(Dst[2 * W + 2 * X], C.Luma) << X;
  }
}

TEST_P(EngineTest, AdaptiveChromaFollowsEachRuleAndNeverDecides) {
  struct Case {
    std::vector<int> Luma, Chroma;
    int Out;
  } Cases[] = {
      {{100, 140, 100}, {50, 90, 70}, (120 * 8 + 15) >> 4},                 // > 32
      {{100, 130, 100}, {50, 90, 70}, (4 * 90 + 6 * 50 + 6 * 70 + 15) >> 4},  // > 24
      {{100, 120, 100}, {50, 90, 70}, ((50 + 180 + 70) * 4 + 15) >> 4},      // > 16
      {{100, 110, 100}, {50, 90, 70}, ((50 + 70 + 5) * 3 + 900) >> 4},       // > 8
      {{100, 100, 100}, {0, 255, 0}, 255},                                   // chroma combs, luma does not
  };
  for (const Case &C : Cases) {
    const int W = 8;
    std::vector<int> Luma = C.Luma, Chroma = C.Chroma;
    Luma.push_back(0);
    Chroma.push_back(0);
    const Bytes Src = flatPicture(W, Luma, Chroma);
    Bytes Dst(Src.size(), 0);
    Engine->Process(kModeAdaptive0, Src.data(), Dst.data(), W, 4, W);
    for (int X = 0; X < W; ++X)
      ASSERT_EQ(Dst[2 * W + 2 * X + 1], C.Out) << C.Luma[1] << " pixel " << X;
  }
}

// Which target lines each mode writes, and how: lines of the source hold
// their own number, odd lines combing hard against even ones, and the target
// starts as 0xEE so a line left alone shows.
TEST_P(EngineTest, LinePlanOfTheFilteringModes) {
  struct Case {
    int Mode, W, H;
    const char *Lines;  // per line: c copied, f filtered, - left alone
    int FilteredPixels;
  } Cases[] = {
      {kModeAverage, 16, 2, "cc", 16},    {kModeAdaptive0, 16, 2, "cc", 16},
      {kModeAverage, 16, 5, "cfcc-", 16}, {kModeAdaptive0, 16, 5, "cfcc-", 16},
      {kModeAverage, 18, 4, "cfcc", 16},  {kModeAdaptive0, 18, 6, "cfcfcc", 16},
      {kModeAverage, 3, 4, "c-cc", 0},    {kModeAverage, 16, 1, "c", 0},
      {kModeAdaptive0, 10, 0, "", 0},     {kModeNone, 18, 5, "ccccc", 0},
      {7, 18, 5, "ccccc", 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "mode " << C.Mode << " " << C.W << "x" << C.H);
    const int Stride = C.W + 3;
    std::vector<int> Luma, Chroma;
    for (int K = 0; K < C.H; ++K) {
      Luma.push_back(K % 2 ? 200 : 20 + K);
      Chroma.push_back(K % 2 ? 220 : 30 + K);
    }
    const Bytes Src = flatPicture(C.W, Luma, Chroma);
    Bytes Dst(size_t(2) * Stride * (C.H + 1), 0xEE);
    Engine->Process(C.Mode, Src.data(), Dst.data(), Stride, C.H, C.W);
    for (int K = 0; K < C.H; ++K) {
      const uint8_t *Line = &Dst[size_t(2) * Stride * K];
      for (int X = 0; X < Stride; ++X) {
        uint8_t Want[2] = {0xEE, 0xEE};
        const bool InPicture = X < C.W;
        if (InPicture && C.Lines[K] == 'c') {
          Want[0] = uint8_t(Luma[K]);
          Want[1] = uint8_t(Chroma[K]);
        } else if (InPicture && C.Lines[K] == 'f' && X < C.FilteredPixels) {
          // Both modes land on the neighbours' mean for so deep a comb.
          Want[0] = uint8_t((Luma[K - 1] + Luma[K + 1] + 1) >> 1);
          Want[1] = uint8_t((Chroma[K - 1] + Chroma[K + 1] + 1) >> 1);
        }
        ASSERT_EQ(Line[2 * X], Want[0]) << "line " << K << " pixel " << X;
        ASSERT_EQ(Line[2 * X + 1], Want[1]) << "line " << K << " pixel " << X;
      }
    }
  }
}

struct Colour {
  int Y, U, V;
  int R, G, B;
};

// Converts a flat 8 x 2 picture of one colour and reads pixel 0.
TEST_P(EngineTest, Bt601Colours) {
  const Colour Cases[] = {
      {16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {17, 128, 128, 1, 1, 1},
      {81, 90, 240, 254, 0, 0},    {41, 240, 110, 0, 0, 255},      {235, 16, 128, 255, 255, 29},
      {0, 0, 0, 0, 154, 0},        {255, 255, 255, 255, 125, 255},  // extremes: limited, not wrapped
  };
  for (const Colour &C : Cases) {
    SCOPED_TRACE(testing::Message() << "YUV " << C.Y << "," << C.U << "," << C.V);
    const int W = 8, H = 2;
    Bytes Src;
    for (int I = 0; I < W * H / 2; ++I)
      Src.insert(Src.end(), {uint8_t(C.Y), uint8_t(C.U), uint8_t(C.Y), uint8_t(C.V)});
    Bytes Rgb24(W * H * 3), Rgb565(W * H * 2), Rgb555(W * H * 2);
    Engine->Yuy2ToRgb24(Src.data(), Rgb24.data(), W, H);
    Engine->Yuy2ToRgb565(Src.data(), Rgb565.data(), W, H);
    Engine->Yuy2ToRgb555(Src.data(), Rgb555.data(), W, H);
    for (int P = 0; P < W * H; ++P) {
      ASSERT_EQ(Rgb24[3 * P], C.B);
      ASSERT_EQ(Rgb24[3 * P + 1], C.G);
      ASSERT_EQ(Rgb24[3 * P + 2], C.R);
      ASSERT_EQ(Rgb565[2 * P] | Rgb565[2 * P + 1] << 8, (C.R >> 3) << 11 | (C.G >> 2) << 5 | C.B >> 3);
      ASSERT_EQ(Rgb555[2 * P] | Rgb555[2 * P + 1] << 8, (C.R >> 3) << 10 | (C.G >> 3) << 5 | C.B >> 3);
    }
  }
}

TEST_P(EngineTest, White565IsAllOnes) {
  Bytes In;
  for (int I = 0; I < 4; ++I)
    In.insert(In.end(), {235, 128, 235, 128});
  Bytes Out(16, 0);
  Engine->Yuy2ToRgb565(In.data(), Out.data(), 8, 1);
  for (int P = 0; P < 8; ++P)
    EXPECT_EQ(Out[2 * P] | Out[2 * P + 1] << 8, 0xFFFF);
}

// Odd pixels take the rounded mean of their group's chroma and the next
// group's; the last pixel has no next group and shows its own. Lines land
// bottom-up. Widths 8 and 16 end on an SSE2 step; 10 and 12 end in the plain tail.
TEST_P(EngineTest, ChromaOfOddPixelsAndLineOrder) {
  for (int W : {2, 8, 10, 12, 16}) {
    SCOPED_TRACE(testing::Message() << "width " << W);
    const int H = 2;
    Bytes Src;
    for (int K = 0; K < H; ++K)
      for (int J = 0; J < W / 2; ++J)  // grey luma, blue-ish chroma rising along the line
        Src.insert(Src.end(), {uint8_t(100 + 50 * K), uint8_t(140 + 9 * J), uint8_t(100 + 50 * K), 128});
    Bytes Out(size_t(W) * H * 3, 0);
    Engine->Yuy2ToRgb24(Src.data(), Out.data(), W, H);
    for (int K = 0; K < H; ++K) {
      const uint8_t *Line = &Out[size_t(3) * W * (H - 1 - K)];
      for (int P = 0; P < W; ++P) {
        const int J = P / 2;
        int U = 140 + 9 * J;
        if (P % 2 && J + 1 < W / 2)
          U = (U + 140 + 9 * (J + 1) + 1) >> 1;
        const int Yt = ((100 + 50 * K - 16) * 64 * 9535) >> 16;
        const int B = std::min(255, (Yt + 4 + (((U - 128) * 64 * 16531) >> 16)) >> 3);
        ASSERT_EQ(Line[3 * P], B) << "line " << K << " pixel " << P;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(false, true),
                         [](const auto &Info) { return Info.param ? "Sse2" : "Plain"; });

TEST(EngineChoice, FollowsTheProcessorAndTheForcePlainSetting) {
  EXPECT_TRUE(makeProgscanEngine(0x2000 | 0x200 | 0x20, false)->usesSse2());
  EXPECT_FALSE(makeProgscanEngine(0x2000, true)->usesSse2());
  EXPECT_FALSE(makeProgscanEngine(0x200 | 0x20, false)->usesSse2());
  EXPECT_FALSE(makeProgscanEngine(0, false)->usesSse2());
}

// Runs Kernel on Src into a target prefilled with Fill, surrounded by guard bytes.
template <typename Fn> Bytes runGuarded(size_t Size, uint8_t Fill, Fn Kernel) {
  const size_t Guard = 64;
  Bytes Buffer(Size + 2 * Guard, Fill);
  Kernel(Buffer.data() + Guard);
  for (size_t I = 0; I < Guard; ++I) {
    EXPECT_EQ(Buffer[I], Fill) << "written before the target";
    EXPECT_EQ(Buffer[Guard + Size + I], Fill) << "written past the target";
  }
  return Bytes(Buffer.begin() + Guard, Buffer.end() - Guard);
}

// The SSE2 forms hand the end of a line to the plain ones from a given
// pixel: a line converted from any pixel on gives the whole line's bytes
// there and writes nothing before it or past the line.
TEST(KernelTwins, PlainLineFromAnyPixelMatchesTheWholeLine) {
  std::mt19937 Random(28);
  const std::pair<RgbLine, int> Lines[] = {{rgb24LinePlain, 3}, {rgb565LinePlain, 2}, {rgb555LinePlain, 2}};
  for (int W : {2, 4, 6, 10, 18}) {
    Bytes Src(size_t(2) * W);
    for (uint8_t &B : Src)
      B = uint8_t(Random());
    for (auto [Line, Bpp] : Lines) {
      const size_t Size = size_t(Bpp) * W;
      const Bytes Whole = runGuarded(Size, 0xA5, [&](uint8_t *D) { Line(Src.data(), D, 0, W); });
      for (int First = 1; First <= W; ++First) {
        SCOPED_TRACE(testing::Message() << "width " << W << " from " << First << ", " << Bpp << " bytes a pixel");
        const Bytes Part = runGuarded(Size, 0xA5, [&](uint8_t *D) { Line(Src.data(), D, First, W); });
        const size_t Start = size_t(Bpp) * First;
        EXPECT_EQ(Bytes(Part.begin(), Part.begin() + Start), Bytes(Start, 0xA5));
        EXPECT_EQ(Bytes(Part.begin() + Start, Part.end()), Bytes(Whole.begin() + Start, Whole.end()));
      }
    }
  }
}

TEST(KernelTwins, Sse2MatchesPlainOnRandomPictures) {
  const unsigned Seed = std::random_device{}();
  std::printf("seed %u\n", Seed);
  SCOPED_TRACE(testing::Message() << "seed " << Seed);
  std::mt19937 Random(Seed);
  PlainProgscanEngine Plain;
  Sse2ProgscanEngine Sse2;
  const int Widths[] = {2, 4, 6, 8, 10, 14, 16, 18, 22, 24, 30, 34, 352, 718, 720};
  const int Heights[] = {1, 2, 3, 4, 5, 9};
  for (int W : Widths)
    for (int H : Heights) {
      SCOPED_TRACE(testing::Message() << W << "x" << H);
      Bytes Src(size_t(2) * W * H);
      // Half the pictures are noise; the rest are near-flat with deep combs,
      // so every adaptive rule fires.
      const bool Noise = Random() & 1;
      for (size_t I = 0; I < Src.size(); ++I) {
        const int Line = int(I / (2 * W));
        Src[I] = Noise ? uint8_t(Random()) : uint8_t(100 + (Line % 2) * int(Random() % 80) - 20 + Random() % 8);
      }
      const int Stride = W + int(Random() % 5);
      const size_t Target = size_t(2) * Stride * H;
      const uint8_t Fill = uint8_t(Random());
      for (int Mode : {kModeAverage, kModeAdaptive0, kModeNone}) {
        auto Run = [&](ProgscanEngine &E) {
          return runGuarded(Target, Fill, [&](uint8_t *D) { E.Process(Mode, Src.data(), D, Stride, H, W); });
        };
        ASSERT_EQ(Run(Plain), Run(Sse2)) << "mode " << Mode;
      }
      using Converter = void (ProgscanEngine::*)(const uint8_t *, uint8_t *, int, int) const;
      const std::pair<Converter, int> Converters[] = {{&ProgscanEngine::Yuy2ToRgb24, 3},
                                                      {&ProgscanEngine::Yuy2ToRgb565, 2},
                                                      {&ProgscanEngine::Yuy2ToRgb555, 2}};
      for (auto [Convert, Bpp] : Converters) {
        auto Run = [&](ProgscanEngine &E) {
          return runGuarded(size_t(Bpp) * W * H, Fill, [&](uint8_t *D) { (E.*Convert)(Src.data(), D, W, H); });
        };
        ASSERT_EQ(Run(Plain), Run(Sse2)) << Bpp << " bytes a pixel";
      }
    }
}

}  // namespace
}  // namespace progscan
