// The pure pieces of the transfer: the thumbnail palette with its
// error-diffusion dithering, and the length of an uploaded program stream.
#include "tvserver/transfer/thumbnail_palette.h"
#include "tvserver/transfer/upload_length.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tvserver {
namespace {

using Palette = std::array<ThumbnailPalette::Rgb, 256>;
using Packed = std::array<uint8_t, ThumbnailPalette::PackedBytes>;
using Indices = std::array<uint8_t, ThumbnailPalette::Pixels>;

Palette filled(ThumbnailPalette::Rgb Colour) {
  Palette P;
  P.fill(Colour);
  return P;
}

Indices convert(ThumbnailPalette &Converter, uint8_t Fill) {
  Packed In;
  In.fill(Fill);
  Indices Out;
  Converter.convert(In, Out);
  return Out;
}

TEST(ThumbnailPalette, AllBlackEntriesMapEveryPixelToTheFirstChoosableEntry) {
  // The reserved entries are white, and closer for light pixels; they are
  // never chosen all the same.
  Palette P = filled({0, 0, 0});
  for (int I = 0; I < 16; ++I)
    P[size_t(I)] = {255, 255, 255};
  ThumbnailPalette Converter;
  Converter.setPalette(P);
  for (unsigned V = 0; V < 4096; ++V)
    ASSERT_EQ(Converter.lookup(V), 16) << V;
  for (uint8_t Fill : {0x00, 0x88, 0xFF})
    for (uint8_t Index : convert(Converter, Fill))
      ASSERT_EQ(Index, 16);
}

TEST(ThumbnailPalette, EqualColoursGoToTheLowerIndex) {
  Palette P = filled({0, 0, 0});
  P[40] = P[41] = {0xF0, 0, 0}; // red
  P[90] = P[91] = {0, 0, 0xF0}; // blue
  ThumbnailPalette Converter;
  Converter.setPalette(P);
  // Components in stored order: blue in the top nibble, red in the bottom.
  EXPECT_EQ(Converter.lookup(0x00F), 40);
  EXPECT_EQ(Converter.lookup(0xF00), 90);
  EXPECT_EQ(Converter.lookup(0x000), 16);
}

// The table against its definition: the entry from 16 up with the least sum
// of component distances, the lower index on a tie. Palettes drawn from few
// values make many ties.
TEST(ThumbnailPalette, EveryTableEntryIsTheNearestChoosableColour) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 6; ++Round) {
    const int Levels = Round < 3 ? 4 : 256;
    Palette P;
    for (ThumbnailPalette::Rgb &C : P)
      C = {uint8_t(Random() % Levels * (256 / Levels)), uint8_t(Random() % Levels * (256 / Levels)),
           uint8_t(Random() % Levels * (256 / Levels))};
    ThumbnailPalette Converter;
    Converter.setPalette(P);
    for (unsigned V = 0; V < 4096; ++V) {
      int Blue = int(V >> 8) * 16, Green = int((V >> 4) & 15) * 16, Red = int(V & 15) * 16;
      int Best = 16, BestDistance = 1 << 30;
      for (int J = 16; J < 256; ++J) {
        int D = std::abs(P[size_t(J)].Blue - Blue) + std::abs(P[size_t(J)].Green - Green) +
                std::abs(P[size_t(J)].Red - Red);
        if (D < BestDistance) {
          Best = J;
          BestDistance = D;
        }
      }
      ASSERT_EQ(Converter.lookup(V), Best) << "round " << Round << ", colour " << V;
    }
  }
}

TEST(ThumbnailPalette, WhiteThumbnailOnAnExactEntryPassesNoError) {
  Palette P = filled({0, 0, 0});
  for (size_t I = 200; I < 256; ++I)
    P[I] = {0xF0, 0xF0, 0xF0};
  ThumbnailPalette Converter;
  Converter.setPalette(P);
  for (uint8_t Index : convert(Converter, 0xFF))
    ASSERT_EQ(Index, 200);
}

TEST(ThumbnailPalette, ErrorDiffusionOfAMiddleGrey) {
  // Entry 16 black, every other choosable entry white; every component of
  // the thumbnail is 0x80.
  Palette P = filled({255, 255, 255});
  P[16] = {0, 0, 0};
  ThumbnailPalette Converter;
  Converter.setPalette(P);
  Indices Out = convert(Converter, 0x88);
  // (0,0): 128 is nearer white (3 x 127) than black (3 x 128): 17; error
  // -127 gives the right neighbour (-127*7)>>4 = -56, below (-127*5)>>4 =
  // -40, below right -127>>4 = -8.
  EXPECT_EQ(Out[0], 17);
  // (0,1): 128 - 56 = 72 (nibble 4, 64): black; error +72 gives the right
  // neighbour 31, below 22, below right 4 and below left 13.
  EXPECT_EQ(Out[1], 16);
  // (0,2): 128 + 31 = 159 (nibble 9, 144): white.
  EXPECT_EQ(Out[2], 17);
  // (1,0): 128 - 40 + 13 = 101 (nibble 6, 96): black.
  EXPECT_EQ(Out[80], 16);
  // (1,1): 128 - 8 (from (0,0)) + 22 (from (0,1)) - 18 (3/16 of the error
  // -96 of (0,2)) + 44 (7/16 of the error 101 of (1,0)) = 168 (nibble 10,
  // 160): white.
  EXPECT_EQ(Out[81], 17);
}

TEST(ThumbnailPalette, PaletteTextNeeds256Colours) {
  auto text = [](int Count, const char *Colour) {
    std::string T;
    for (int I = 0; I < Count; ++I)
      T += std::string(" ") + Colour;
    return T;
  };
  ThumbnailPalette Converter;
  EXPECT_FALSE(Converter.setFromText(text(255, "ffffff").c_str()));
  EXPECT_FALSE(Converter.hasPalette());
  ASSERT_TRUE(Converter.setFromText(text(256, "000000").c_str()));
  EXPECT_EQ(Converter.lookup(0xFFF), 16);
  // Too few colours keep the previous palette; colours after the 256th are
  // ignored.
  EXPECT_FALSE(Converter.setFromText(text(10, "ffffff").c_str()));
  EXPECT_EQ(Converter.lookup(0xFFF), 16);
  std::string Mixed = text(16, "000000") + text(1, "F0f0F0") + text(239, "000000") + text(5, "zz");
  ASSERT_TRUE(Converter.setFromText(Mixed.c_str()));
  EXPECT_EQ(Converter.lookup(0xFFF), 16) << "entry 16 is F0F0F0";
  EXPECT_EQ(Converter.lookup(0x000), 17);
}

// A pack header at the start of 2048 bytes of movie data.
std::vector<uint8_t> pack(uint8_t Byte4, uint32_t MuxRate, size_t Size = PackProbeBytes) {
  std::vector<uint8_t> Data(Size, 0);
  const uint8_t StartCode[] = {0x00, 0x00, 0x01, 0xBA};
  for (size_t I = 0; I < 4 && I < Size; ++I)
    Data[I] = StartCode[I];
  if (Size > 12) {
    Data[4] = Byte4;
    Data[10] = uint8_t(MuxRate >> 14);
    Data[11] = uint8_t(MuxRate >> 6);
    Data[12] = uint8_t((MuxRate & 0x3F) << 2 | 3); // two marker bits
  }
  return Data;
}

TEST(UploadLength, FromTheFirstPackHeader) {
  struct Case {
    const char *What;
    std::vector<uint8_t> Start;
    uint64_t MovieBytes;
    uint32_t Seconds;
  };
  std::vector<uint8_t> NoStartCode = pack(0x44, 12500);
  NoStartCode[3] = 0xB3;
  const Case Cases[] = {
      {"MPEG-2 at program_mux_rate 12500", pack(0x44, 12500), 62500000, 100},
      {"MPEG-2, rounded down", pack(0x44, 12500), 62500000 + 624999, 100},
      {"MPEG-2 at the largest rate", pack(0x44, 0x3FFFFF), uint64_t(0x3FFFFF) * 50 * 3, 3},
      {"MPEG-1 counts 174300 bytes a second", pack(0x21, 0), 174300ull * 7 + 5, 7},
      {"MPEG-2 with a rate of 0", pack(0x44, 0), 62500000, 0},
      {"top bits 10", pack(0x84, 12500), 62500000, 0},
      {"top bits 11", pack(0xC4, 12500), 62500000, 0},
      {"no pack start code", NoStartCode, 62500000, 0},
      {"fewer than 2048 bytes", pack(0x44, 12500, 2047), 62500000, 0},
      {"no data", {}, 62500000, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(recordingSeconds(C.Start, C.MovieBytes), C.Seconds) << C.What;
}

} // namespace
} // namespace tvserver
