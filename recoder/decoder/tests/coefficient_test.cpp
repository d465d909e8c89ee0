// Coefficient decoding: the one-lookup table of the common codes against the
// code lists, and whole blocks of hand-coded intra and non-intra
// coefficients (short, ten-bit, long and escape codes, levels that
// saturate) against the dequantisation rules and the plain inverse
// transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codec/common/mpeg12_tables.h"
#include "recoder/decoder/coef_table.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/tests/stream_builder.h"
#include "recoder/decoder/vlc.h"

namespace mvdec {
namespace {

constexpr int kBits = kSignedDctBits;

// Every window of the next kBits bits that starts with a code short enough
// to fit it with its sign gives that code's length, run, level factor and
// sign; every other window leaves the fast path (a run of 64 or more), as
// an end of block exactly where one starts. A longer code comes out of the
// second lookup its marker names, with its sign.
TEST(CoefficientCodes, EveryWindowGivesTheCodeItStartsWith) {
  struct Case {
    int Table;
    bool Intra;
    const mpeg12::RunLevelCode *Codes;
    mpeg12::VlcCode Eob;
  };
  const Case Cases[] = {
      {0, false, mpeg12::kDctTableZero, mpeg12::kEndOfBlockZero},
      {0, true, mpeg12::kDctTableZero, mpeg12::kEndOfBlockZero},
      {1, true, mpeg12::kDctTableOne, mpeg12::kEndOfBlockOne},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::Message() << "table " << C.Table << (C.Intra ? " intra" : " non-intra"));
    const SignedDctEntry *Table = signedDctTable(C.Table, C.Intra);
    const SignedDctEntry *Medium = signedMediumTable(C.Table, C.Intra);
    const SignedDctEntry *Long = signedLongTable(C.Table, C.Intra);
    std::vector<bool> Covered(1u << kBits);
    for (int I = 0; I < mpeg12::kRunLevelCount; ++I) {
      const mpeg12::RunLevelCode &Code = C.Codes[I];
      if (Code.Length > kBits - 1) {
        // Windows of 17 bits: the longest code and its sign.
        for (uint32_t Negative = 0; Negative < 2; ++Negative) {
          const int Free = 16 - Code.Length;
          const uint32_t First = ((uint32_t(Code.Code) << 1) | Negative) << Free;
          for (uint32_t Tail = 0; Tail < (1u << Free); ++Tail) {
            const uint32_t Window = First | Tail;
            const SignedDctEntry &Marker = Table[Window >> (17 - kBits)];
            ASSERT_TRUE(Marker.Run == kDctMedium || Marker.Run == kDctLong)
                << "run " << int(Code.Run) << " level " << int(Code.Level);
            const SignedDctEntry &E = Marker.Run == kDctMedium
                                          ? Medium[(Window >> (17 - 13)) & ((1u << kSignedMediumBits) - 1)]
                                          : Long[Window & ((1u << kSignedLongBits) - 1)];
            ASSERT_EQ(E.Length, Code.Length + 1) << "run " << int(Code.Run) << " level " << int(Code.Level);
            ASSERT_EQ(E.Run, Code.Run);
            ASSERT_EQ(E.Level, C.Intra ? Code.Level : 2 * Code.Level + 1);
            ASSERT_EQ(E.Sign, Negative ? -1 : 0);
          }
        }
        continue;
      }
      for (uint32_t Negative = 0; Negative < 2; ++Negative) {
        const int Free = kBits - Code.Length - 1;
        const uint32_t First = ((uint32_t(Code.Code) << 1) | Negative) << Free;
        for (uint32_t Tail = 0; Tail < (1u << Free); ++Tail) {
          const SignedDctEntry &E = Table[First | Tail];
          ASSERT_EQ(E.Length, Code.Length + 1) << "run " << int(Code.Run) << " level " << int(Code.Level);
          ASSERT_EQ(E.Run, Code.Run);
          ASSERT_EQ(E.Level, C.Intra ? Code.Level : 2 * Code.Level + 1);
          ASSERT_EQ(E.Sign, Negative ? -1 : 0);
          Covered[First | Tail] = true;
        }
      }
    }
    const int EobFree = kBits - C.Eob.Length;
    for (uint32_t Index = 0; Index < (1u << kBits); ++Index) {
      if (Covered[Index])
        continue;
      const SignedDctEntry &E = Table[Index];
      ASSERT_GE(E.Run, 64) << "window " << Index;
      const bool Eob = (Index >> EobFree) == C.Eob.Code;
      ASSERT_EQ(E.Run == kDctEob, Eob) << "window " << Index;
      if (Eob) {
        ASSERT_EQ(E.Length, C.Eob.Length);
      }
    }
  }
}

// One coefficient of a block: a run and a signed level, coded from the
// table or as an escape.
struct Coef {
  int Run, Level;
  bool Escape = false;
};

// An MPEG-1 I picture of one macroblock whose first block has a DC of 1024
// (a differential of zero) and the given coefficients, at quantiser Q.
std::vector<uint8_t> intraStream(const std::vector<Coef> &Coefs, int Q) {
  testing::StreamBuilder S;
  S.sequenceHeader(16, 16);
  S.gop(true);
  S.picture(0, 1);
  S.slice(1, Q);
  S.addressIncrement(1);
  S.bits(1, 1);  // intra, no quantiser
  for (int B = 0; B < 6; ++B) {
    S.code(B < 4 ? mpeg12::kDcSizeLuma[0] : mpeg12::kDcSizeChroma[0]);
    for (const Coef &C : B == 0 ? Coefs : std::vector<Coef>{}) {
      const int Abs = std::abs(C.Level);
      const mpeg12::RunLevelCode *Code = nullptr;
      for (int I = 0; I < mpeg12::kRunLevelCount; ++I)
        if (mpeg12::kDctTableZero[I].Run == C.Run && mpeg12::kDctTableZero[I].Level == Abs)
          Code = &mpeg12::kDctTableZero[I];
      if (C.Escape || !Code) {
        S.code(mpeg12::kDctEscape);
        S.bits(C.Run, 6);
        S.bits(C.Level & 0xFF, 8);  // levels of -127 to 127
        continue;
      }
      S.bits(Code->Code, Code->Length);
      S.bits(C.Level < 0, 1);
    }
    S.code(mpeg12::kEndOfBlockZero);
  }
  S.sequenceEnd();
  return S.Bytes;
}

// The decoded luma of the first block (8 x 8).
std::vector<uint8_t> decodeFirstBlock(const std::vector<uint8_t> &Stream) {
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0)
    return {};
  std::vector<uint8_t> Out(16 * 16 * 3 / 2);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = DOC_PLANAR;
  Desc.outputBuffer = Out.data();
  std::vector<uint8_t> Block;
  for (int Step = 0; Step < 4 && Block.empty(); ++Step) {
    const int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped)
      for (int Y = 0; Y < 8; ++Y)
        Block.insert(Block.end(), Out.begin() + 16 * Y, Out.begin() + 16 * Y + 8);
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  return Block;
}

// What the block should show: MPEG-1 intra dequantisation (level times
// weight times scale over 8, made odd towards zero, limited to -2048..2047)
// and the plain inverse transform.
std::vector<uint8_t> expectedBlock(const std::vector<Coef> &Coefs, int Q) {
  alignas(32) int16_t Block[64] = {};
  Block[0] = 1024 * 8;
  int Pos = 0;
  for (const Coef &C : Coefs) {
    Pos += C.Run + 1;
    const int Raster = mpeg12::kZigzagScan[Pos];
    int V = std::abs(C.Level) * mpeg12::kDefaultIntraMatrix[Raster] * Q / 8;
    if (V % 2 == 0 && V)
      --V;
    V = C.Level < 0 ? -std::min(V, 2048) : std::min(V, 2047);
    Block[idctIndex(Raster >> 3, Raster & 7)] = static_cast<int16_t>(V * 8);
  }
  std::vector<uint8_t> Pixels(64);
  idctPut_c(Block, 0xFFFF, Pixels.data(), 8);
  return Pixels;
}

TEST(CoefficientCodes, BlocksDequantiseAndSaturateOnEveryPath) {
  struct Case {
    const char *Name;
    int Q;
    std::vector<Coef> Coefs;
  };
  const Case Cases[] = {
      {"short codes", 8, {{0, 1}, {1, 2}, {0, -3}, {2, 1}}},
      {"ten-bit codes", 6, {{0, 7}, {1, -4}, {16, 1}, {2, 3}}},
      {"codes of twelve bits and more", 4, {{0, 8}, {0, -12}, {1, 15}, {31, 1}}},
      {"escapes", 5, {{5, 100, true}, {3, -60, true}, {0, 1, true}}},
      {"a ten-bit code past 2047", 31, {{61, 1, true}, {0, 7}}},
      {"a ten-bit code past -2048", 31, {{61, 1, true}, {0, -7}}},
      {"the largest short code at the largest weight", 31, {{61, 1, true}, {0, 6}}},
      {"escapes past the limits", 31, {{0, 127, true}, {0, -127, true}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    for (bool Plain : {true, false}) {
      forcePlainKernels(Plain);
      EXPECT_EQ(decodeFirstBlock(intraStream(C.Coefs, C.Q)), expectedBlock(C.Coefs, C.Q));
    }
  }
  forcePlainKernels(false);
}

// A grey I picture of one macroblock, then a P picture whose macroblock
// codes only its first block (no vector), with the given coefficients at
// quantiser code Q; MPEG-1 or MPEG-2 (frame DCT, linear scale, zigzag,
// table zero). A non-intra block's first coefficient of run 0 and level 1
// takes its own code, "1s".
std::vector<uint8_t> nonIntraStream(const std::vector<Coef> &Coefs, int Q, bool Mpeg2) {
  testing::StreamBuilder S;
  S.sequenceHeader(16, 16);
  if (Mpeg2)
    S.sequenceExtension(true);
  S.gop(true);
  for (int Type : {1, 2}) {
    S.picture(Type - 1, Type);
    if (Mpeg2)
      S.pictureCodingExtension(true);
    S.slice(1, Q);
    if (Type == 1) {
      S.intraMacroblock(1, 0, 0);
      continue;
    }
    S.addressIncrement(1);
    S.bits(mpeg12::kMbTypeP[1].Code, mpeg12::kMbTypeP[1].Length);  // coded, no vector
    S.code(mpeg12::kCodedBlockPattern[32]);  // the first block only
    bool First = true;
    for (const Coef &C : Coefs) {
      const int Abs = std::abs(C.Level);
      if (First && C.Run == 0 && Abs == 1 && !C.Escape) {
        S.bits(1, 1);
        S.bits(C.Level < 0, 1);
        First = false;
        continue;
      }
      First = false;
      const mpeg12::RunLevelCode *Code = nullptr;
      for (int I = 0; I < mpeg12::kRunLevelCount; ++I)
        if (mpeg12::kDctTableZero[I].Run == C.Run && mpeg12::kDctTableZero[I].Level == Abs)
          Code = &mpeg12::kDctTableZero[I];
      if (C.Escape || !Code) {
        S.code(mpeg12::kDctEscape);
        S.bits(C.Run, 6);
        if (Mpeg2)
          S.bits(C.Level & 0xFFF, 12);
        else
          S.bits(C.Level & 0xFF, 8);  // levels of -127 to 127
        continue;
      }
      S.bits(Code->Code, Code->Length);
      S.bits(C.Level < 0, 1);
    }
    S.code(mpeg12::kEndOfBlockZero);
  }
  S.sequenceEnd();
  return S.Bytes;
}

// The first luma block (8 x 8) of every picture output, in display order.
std::vector<std::vector<uint8_t>> decodeFirstBlocks(const std::vector<uint8_t> &Stream) {
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0)
    return {};
  std::vector<uint8_t> Out(16 * 16 * 3 / 2);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = DOC_PLANAR;
  Desc.outputBuffer = Out.data();
  std::vector<std::vector<uint8_t>> Blocks;
  for (int Step = 0; Step < 8; ++Step) {
    const int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped) {
      std::vector<uint8_t> Block;
      for (int Y = 0; Y < 8; ++Y)
        Block.insert(Block.end(), Out.begin() + 16 * Y, Out.begin() + 16 * Y + 8);
      Blocks.push_back(Block);
    }
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  return Blocks;
}

// What the P picture's block should show: non-intra dequantisation (twice
// the level plus one, times weight 16 and the scale, over 16 in MPEG-1 and
// 32 in MPEG-2, where the scale is twice the code), MPEG-1 made odd towards
// zero, limited to -2048..2047, MPEG-2's mismatch control (an even sum
// toggles the lowest bit of the last coefficient), and the plain inverse
// transform added to the grey prediction.
std::vector<uint8_t> expectedNonIntraBlock(const std::vector<Coef> &Coefs, int Q, bool Mpeg2) {
  int Values[64] = {};
  int Pos = -1;
  for (const Coef &C : Coefs) {
    Pos += C.Run + 1;
    const int Raster = mpeg12::kZigzagScan[Pos];
    const int Abs = std::abs(C.Level);
    int V = Mpeg2 ? (2 * Abs + 1) * 16 * (2 * Q) / 32 : (2 * Abs + 1) * 16 * Q / 16;
    if (!Mpeg2 && V % 2 == 0 && V)
      --V;
    Values[Raster] = C.Level < 0 ? -std::min(V, 2048) : std::min(V, 2047);
  }
  if (Mpeg2) {
    int Sum = 0;
    for (int V : Values)
      Sum += V;
    if (Sum % 2 == 0)
      Values[63] ^= 1;
  }
  alignas(32) int16_t Block[64] = {};
  for (int Raster = 0; Raster < 64; ++Raster)
    Block[idctIndex(Raster >> 3, Raster & 7)] = static_cast<int16_t>(Values[Raster] * 8);
  std::vector<uint8_t> Grey(64, 128), Pixels(64);
  idctAdd_c(Block, 0xFFFF, Grey.data(), 8, Pixels.data(), 8);
  return Pixels;
}

// Non-intra blocks take the table's path from their first coefficient on:
// its own code "1s" of either sign or any other first code, the ten-bit,
// twelve-bit and longer codes and escapes after it, saturation and, in
// MPEG-2, mismatch control (also of a last coefficient that is coded).
TEST(CoefficientCodes, NonIntraBlocksDequantiseOnEveryPath) {
  struct Case {
    const char *Name;
    int Q;
    std::vector<Coef> Coefs;
    bool Mpeg2Only = false;
  };
  const Case Cases[] = {
      {"a first 1s, positive", 8, {{0, 1}, {1, 2}, {0, -3}}},
      {"a first 1s, negative", 8, {{0, -1}, {2, 1}, {0, 1}}},
      {"a first code other than 1s", 8, {{1, 1}, {0, 1}, {0, -1}}},
      {"a first coefficient of run 0, level 2", 3, {{0, 2}, {0, -1}}},
      {"ten-bit codes", 6, {{0, 7}, {1, -4}, {16, 1}, {2, 3}}},
      {"codes of twelve bits and more", 4, {{0, 8}, {0, -12}, {1, 15}, {31, 1}}},
      {"a first code of twelve bits", 4, {{0, -11}, {1, 18}}},
      {"escapes", 5, {{5, 100, true}, {3, -60, true}, {0, 1, true}}},
      {"an even sum and a coded last coefficient", 1, {{0, 1}, {61, 1, true}, {0, 1}}},
      {"an even sum", 1, {{0, 1}, {0, 1}}},
      {"escapes past the limits", 31, {{0, 127, true}, {0, -127, true}}},
      {"long codes past the limits", 31, {{0, 40}, {0, -40}}},
      {"twelve-bit escapes past the limits", 31, {{0, 2047, true}, {0, -2047, true}}, true},
  };
  for (const Case &C : Cases) {
    for (bool Mpeg2 : {false, true}) {
      if (C.Mpeg2Only && !Mpeg2)
        continue;
      SCOPED_TRACE(::testing::Message() << C.Name << (Mpeg2 ? ", MPEG-2" : ", MPEG-1"));
      for (bool Plain : {true, false}) {
        forcePlainKernels(Plain);
        const std::vector<std::vector<uint8_t>> Blocks = decodeFirstBlocks(nonIntraStream(C.Coefs, C.Q, Mpeg2));
        ASSERT_EQ(Blocks.size(), 2u);
        EXPECT_EQ(Blocks[0], std::vector<uint8_t>(64, 128));
        EXPECT_EQ(Blocks[1], expectedNonIntraBlock(C.Coefs, C.Q, Mpeg2));
      }
    }
  }
  forcePlainKernels(false);
}

}  // namespace
}  // namespace mvdec
