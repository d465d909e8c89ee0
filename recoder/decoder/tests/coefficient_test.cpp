// Coefficient decoding: the one-lookup table of the common codes against the
// code lists, and whole blocks of hand-coded intra coefficients (short,
// ten-bit, long and escape codes, levels that saturate) against the
// dequantisation rule and the plain inverse transform.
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

// Every window of the next kBits bits that starts with a code of up to ten
// bits and its sign gives that code's length, run, level factor and sign;
// every other window leaves the fast path (a run of 64 or more), as an end
// of block exactly where one starts. A longer code comes out of the second
// lookup its marker names, with its sign.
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

}  // namespace
}  // namespace mvdec
