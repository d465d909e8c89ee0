// The four exports and the frame driver on small committed streams: display
// order, the decode mask, discontinuities, resynchronisation, and damaged
// or hostile input. Compiled once per build (vdecmmx, vdecpen, vdecpenq),
// each against that build's core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vdec/core/bit_window.h"
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"
#include "codec/common/mpeg12_tables.h"
#include "vdec/tests/field_stream.h"
#include "vdec/vdec.h"

namespace {

// The fuzz seeds double as fixtures: two option bytes, then the stream.
std::vector<uint8_t> fixture(const char *Name) {
  std::ifstream In(std::string(TAVISK_SOURCE_DIR) + "/vdec/tests/corpus/" + Name, std::ios::binary);
  std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  return std::vector<uint8_t>(Bytes.begin() + 2, Bytes.end());
}
const char *kMpeg1 = "mpeg1_ipb_32x32.seed";         // I0 P2 B1 P3, 32 x 32
const char *kMpeg2 = "mpeg2_interlaced_48x32.seed";  // I0 P2 B1 P3, 48 x 32, field DCT

// Sizes as this build delivers them: halved each way at quarter size.
constexpr int scaled(int Size) { return Size >> vdec::KernelSet::kScaleShift; }

// Offsets of every start code with the given value.
std::vector<size_t> startCodes(const std::vector<uint8_t> &S, int Value) {
  std::vector<size_t> Found;
  for (size_t I = 0; I + 3 < S.size(); ++I)
    if (S[I] == 0 && S[I + 1] == 0 && S[I + 2] == 1 && S[I + 3] == Value)
      Found.push_back(I);
  return Found;
}

void setBits(std::vector<uint8_t> &S, size_t BitPos, int Count, uint32_t Value) {
  for (int I = 0; I < Count; ++I) {
    size_t P = BitPos + I;
    uint8_t Bit = (Value >> (Count - 1 - I)) & 1;
    S[P / 8] = static_cast<uint8_t>((S[P / 8] & ~(0x80 >> (P % 8))) | (Bit << (7 - P % 8)));
  }
}

struct Call {
  int Result, Type, Skipped, TemporalReference;
};

class Decoder {
public:
  explicit Decoder(std::vector<uint8_t> Stream, int Format = 1) : Data(std::move(Stream)) {
    Current = Data.data();
    End = Data.data() + Data.size();
    VDEC_EXPORT_NAME(MpegDecInit)(&Current, &End, &Bit);
    D.outputFormat = Format;
    D.decodeMask = 7;
  }
  ~Decoder() { VDEC_EXPORT_NAME(MpegDecExit)(); }
  void output(int Width, int Height, int Pitch) {
    Out.assign(size_t(Pitch) * Height + 64, 0xEE);
    D.outputBuffer = Out.data();
    D.outputPitch = Pitch;
  }
  Call step() {
    int R = VDEC_EXPORT_NAME(MpegDecAFrame)(&D);
    EXPECT_LE(Current, End);
    EXPECT_GE(Current, Data.data());
    EXPECT_GE(Bit, 0);
    EXPECT_LE(Bit, 7);
    return {R, D.pictureType, D.skipped, D.temporalReference};
  }
  std::vector<Call> run() {
    std::vector<Call> Calls;
    for (int I = 0; I < 100; ++I) {
      Calls.push_back(step());
      if (Calls.back().Result != 0)
        break;
    }
    return Calls;
  }

  std::vector<uint8_t> Data, Out;
  const uint8_t *Current, *End;
  int32_t Bit = 0;
  DecodeFrameDesc D{};
};

// The skipped field of the first Count calls.
std::vector<int> skippedOf(const std::vector<Call> &Calls, size_t Count) {
  std::vector<int> S;
  for (size_t I = 0; I < Count && I < Calls.size(); ++I)
    S.push_back(Calls[I].Skipped);
  return S;
}

std::vector<uint8_t> withEndCodes(std::vector<uint8_t> S, int Count) {
  for (int I = 0; I < Count; ++I)
    S.insert(S.end(), {0, 0, 1, 0xB7});
  return S;
}

TEST(FrameDriver, DeliversInDisplayOrder) {
  // Stream order I0 P2 B1 P3, then an end code: I0 at once, nothing for
  // P2, B1, then P2 when P3 is decoded, P3 at the end code.
  Decoder Dec(withEndCodes(fixture(kMpeg1), 1));
  Dec.output(32, 32, 64);
  std::vector<Call> Calls = Dec.run();
  ASSERT_GE(Calls.size(), 5u);
  const int Types[5] = {1, 2, 3, 2, 0};
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(Calls[I].Type, Types[I]) << I;
  EXPECT_EQ(skippedOf(Calls, 5),
            (std::vector<int>{0, 1, 0, 0, 0}));
  EXPECT_EQ(Dec.D.pictureCount, 5);
}

TEST(FrameDriver, DecodeMaskLeavesOutBPictures) {
  Decoder Dec(withEndCodes(fixture(kMpeg1), 1));
  Dec.D.decodeMask = 3;
  Dec.output(32, 32, 64);
  std::vector<Call> Calls = Dec.run();
  ASSERT_GE(Calls.size(), 5u);
  EXPECT_EQ(Calls[2].Type, 3);
  EXPECT_EQ(Calls[2].Result, 0);
  EXPECT_EQ(skippedOf(Calls, 5),
            (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST(FrameDriver, SecondEndCodeDeliversNothing) {
  Decoder Dec(withEndCodes(fixture(kMpeg1), 2));
  Dec.output(32, 32, 64);
  std::vector<Call> Calls = Dec.run();
  ASSERT_GE(Calls.size(), 6u);
  EXPECT_EQ(Calls[4].Skipped, 0);
  EXPECT_EQ(Calls[5].Type, 0);
  EXPECT_EQ(Calls[5].Skipped, 1);
}

TEST(FrameDriver, DiscontinuitySkipsUntilAnIPictureIsShown) {
  Decoder Dec(fixture(kMpeg1));
  Dec.output(32, 32, 64);
  Dec.step();                // I0 shown
  VDEC_EXPORT_NAME(MpegDecDiscon)();
  Call P = Dec.step();       // P2: no I waiting after the jump
  Call B = Dec.step();       // B1
  EXPECT_EQ(P.Skipped, 1);
  EXPECT_EQ(B.Skipped, 1);
}

TEST(FrameDriver, DataBeforeTheFirstSequenceHeaderIsPassedOver) {
  std::vector<uint8_t> S = {0, 0, 1, 0, 0x12, 0x34, 0, 0, 1, 0x01, 0xFF};
  std::vector<uint8_t> Stream = fixture(kMpeg1);
  S.insert(S.end(), Stream.begin(), Stream.end());
  Decoder Dec(S);
  Dec.output(32, 32, 64);
  Call First = Dec.step();
  EXPECT_EQ(First.Result, 0);
  EXPECT_EQ(First.Skipped, 1);
  EXPECT_EQ(Dec.Current - Dec.Data.data(), 11);  // on the sequence header
  Call Second = Dec.step();
  EXPECT_EQ(Second.Type, 1);
  EXPECT_EQ(Second.Skipped, 0);
}

// Every cut of a stream decodes without the cursor leaving the data.
TEST(Robustness, TruncatedStreams) {
  std::vector<uint8_t> Full = fixture(kMpeg2);
  for (size_t Cut = 0; Cut <= Full.size(); Cut += 3) {
    Decoder Dec(std::vector<uint8_t>(Full.begin(), Full.begin() + Cut));
    Dec.output(48, 32, 96);
    Dec.run();
  }
}

// Inserts Count bits of Value (at most 32 at a time, repeated Times) at a
// bit position; the rest of the stream moves along.
std::vector<uint8_t> insertBits(const std::vector<uint8_t> &S, size_t BitPos, int Count,
                                uint32_t Value, int Times) {
  std::vector<bool> Bits;
  for (uint8_t B : S)
    for (int I = 7; I >= 0; --I)
      Bits.push_back((B >> I) & 1);
  std::vector<bool> Added;
  for (int T = 0; T < Times; ++T)
    for (int I = Count - 1; I >= 0; --I)
      Added.push_back((Value >> I) & 1);
  Bits.insert(Bits.begin() + static_cast<ptrdiff_t>(BitPos), Added.begin(), Added.end());
  std::vector<uint8_t> Out((Bits.size() + 7) / 8, 0);
  for (size_t I = 0; I < Bits.size(); ++I)
    Out[I / 8] |= static_cast<uint8_t>(Bits[I] << (7 - I % 8));
  return Out;
}

// Every picture a stream delivers, in call order.
std::vector<std::vector<uint8_t>> picturesOf(std::vector<uint8_t> S, int Width, int Height) {
  Decoder Dec(std::move(S));
  Dec.output(Width, Height, 2 * scaled(Width));
  std::vector<std::vector<uint8_t>> Pictures;
  for (int I = 0; I < 100; ++I) {
    Call C = Dec.step();
    if (C.Result != 0)
      break;
    if (!C.Skipped)
      Pictures.push_back(Dec.Out);
  }
  return Pictures;
}

// The register-cached reader of the coefficient loop answers every look as
// the checked reader does, through every refill: random looks, skips and
// reads from every starting bit of random data, down to the end of the
// stretch it may read, and it hands back the same position. Moves take up
// to Held bits; a look of 32 bits answers the data in its first Held bits.
template <int Held>
void checkCachedBits(uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> Data(512);
  for (uint8_t &B : Data)
    B = static_cast<uint8_t>(Rng());
  for (int Start = 0; Start < 8; ++Start) {
    vdec::BitWindow Window;
    Window.load(Data.data(), Data.data() + Data.size(), Start);
    vdec::CachedBits<Held> Cached(Window);
    // Each step moves at most 32 bits; the cached reader may then read an
    // 8-byte window from its byte.
    while (Window.hasAhead(4 + 8)) {
      const int N = 1 + static_cast<int>(Rng() % Held);
      ASSERT_EQ(Cached.peek(N), Window.peek(N)) << "start " << Start << " at " << Window.position();
      ASSERT_EQ(Cached.peek(32) >> (32 - Held), Window.peek(Held))
          << "start " << Start << " at " << Window.position();
      switch (Rng() % 3) {
      case 0:
        Cached.skip(N);
        Window.skip(N);
        break;
      case 1:
        ASSERT_EQ(Cached.get(N), Window.get(N)) << "start " << Start;
        break;
      default:
        break;
      }
    }
    vdec::BitWindow Back;
    Back.load(Data.data(), Data.data() + Data.size(), 0);
    Cached.writeBack(Back);
    EXPECT_EQ(Back.position(), Window.position()) << "start " << Start;
  }
}

TEST(BitReaders, CachedBitsReadWhatTheWindowReads) {
  checkCachedBits<32>(4512);
  // The coefficient loop's reader, which refills only when fewer than a
  // code's 17 bits are left.
  checkCachedBits<17>(4513);
}

// Bits written most significant first, for coefficient data made by hand.
struct BitWriter {
  std::vector<uint8_t> Bytes;
  size_t Count = 0;
  void put(uint32_t Value, int Bits) {
    for (int I = Bits - 1; I >= 0; --I, ++Count) {
      if (Count % 8 == 0)
        Bytes.push_back(0);
      Bytes.back() |= static_cast<uint8_t>(((Value >> I) & 1) << (7 - Count % 8));
    }
  }
  // An MPEG-2 escape: run, then a 12-bit signed level.
  void escape(int Run, int Level) {
    put(mpeg12::kDctEscape.Code, mpeg12::kDctEscape.Length);
    put(static_cast<uint32_t>(Run), 6);
    put(static_cast<uint32_t>(Level) & 0xFFF, 12);
  }
};

// Decodes one macroblock's blocks from Data (MPEG-2, zigzag scan, flat
// weights 16, scale 8): coded block 0 alone, or with Intra all six blocks
// of an intra macroblock with table one. Padding puts the end of the data
// far away (the reader without end checks) or right after it (with them).
struct BlockResult {
  std::vector<int64_t> Coefficients;
  uint16_t Mask = 0;
  uint32_t Error = 0;
  uint64_t BitsRead = 0;
};

BlockResult decodeBlocks(std::vector<uint8_t> Data, bool Intra, size_t Padding) {
  Data.resize(Data.size() + Padding, 0);
  vdec::DecoderState &S = vdec::state();
  // What is changed here, put back after.
  const bool Mpeg2 = S.Mpeg2;
  const vdec::PictureCoding Coding = S.Coding;
  const int32_t *Matrices[4] = {S.LumaIntra, S.ChromaIntra, S.LumaNonIntra, S.ChromaNonIntra};
  int32_t Loaded[2][64];
  std::memcpy(Loaded[0], S.LoadedIntra, sizeof Loaded[0]);
  std::memcpy(Loaded[1], S.LoadedNonIntra, sizeof Loaded[1]);
  S.Mpeg2 = true;
  S.Coding = vdec::PictureCoding{};
  S.Coding.IntraVlcFormat = Intra ? 1 : 0;
  for (int I = 0; I < 64; ++I)
    S.LoadedIntra[I] = S.LoadedNonIntra[I] = 16;
  S.LumaIntra = S.ChromaIntra = S.LoadedIntra;
  S.LumaNonIntra = S.ChromaNonIntra = S.LoadedNonIntra;
  vdec::SliceContext C;
  C.Vlc = &mpeg12::vlc::vlcTables();
  C.Quant = 8;
  C.Bits.load(Data.data(), Data.data() + Data.size(), 0);
  static vdec::CoefBuffer Coef;
  std::memset(&Coef, 0, sizeof Coef);
  uint16_t Masks[6] = {};
  if (Intra)
    vdec::decodeIntraBlocks(C, Coef, Masks);
  else
    vdec::decodeCodedBlocks(C, Coef, Masks, 0x800);
  S.Mpeg2 = Mpeg2;
  S.Coding = Coding;
  S.LumaIntra = Matrices[0];
  S.ChromaIntra = Matrices[1];
  S.LumaNonIntra = Matrices[2];
  S.ChromaNonIntra = Matrices[3];
  std::memcpy(S.LoadedIntra, Loaded[0], sizeof Loaded[0]);
  std::memcpy(S.LoadedNonIntra, Loaded[1], sizeof Loaded[1]);
  BlockResult R;
  R.Coefficients.assign(std::begin(Coef.Block[0]), std::end(Coef.Block[0]));
  R.Mask = Masks[0];
  R.Error = C.Error;
  R.BitsRead = C.Bits.position();
  return R;
}

// Every run/level code of both coefficient tables, with either sign, after
// a first coefficient, decodes to what the same pair written as an escape
// decodes to, and the block's end code is read right after it: whatever
// length its code has (the 13- to 16-bit codes take a second look), with
// and without end checks.
TEST(BlockLayer, EveryCoefficientCodeDecodesAsItsEscape) {
  for (const bool Intra : {false, true}) {
    const mpeg12::RunLevelCode *Table = Intra ? mpeg12::kDctTableOne : mpeg12::kDctTableZero;
    const mpeg12::VlcCode Eob = Intra ? mpeg12::kEndOfBlockOne : mpeg12::kEndOfBlockZero;
    for (int K = 0; K < mpeg12::kRunLevelCount; ++K) {
      const mpeg12::RunLevelCode &Code = Table[K];
      for (const int Sign : {0, 1}) {
        BitWriter Coded, Escaped;
        for (BitWriter *W : {&Coded, &Escaped}) {
          if (Intra)
            W->put(mpeg12::kDcSizeLuma[0].Code, mpeg12::kDcSizeLuma[0].Length);
          W->escape(0, 3);
        }
        Coded.put(Code.Code, Code.Length);
        Coded.put(static_cast<uint32_t>(Sign), 1);
        Escaped.escape(Code.Run, Sign ? -Code.Level : Code.Level);
        for (BitWriter *W : {&Coded, &Escaped}) {
          W->put(Eob.Code, Eob.Length);
          if (Intra)
            for (int Bk = 1; Bk < 6; ++Bk) {
              const mpeg12::VlcCode Dc = Bk < 4 ? mpeg12::kDcSizeLuma[0] : mpeg12::kDcSizeChroma[0];
              W->put(Dc.Code, Dc.Length);
              W->put(Eob.Code, Eob.Length);
            }
        }
        const BlockResult Expected = decodeBlocks(Escaped.Bytes, Intra, 512);
        ASSERT_EQ(Expected.Error, 0u);
        for (const size_t Padding : {size_t{512}, size_t{0}}) {
          const BlockResult Got = decodeBlocks(Coded.Bytes, Intra, Padding);
          SCOPED_TRACE(::testing::Message() << (Intra ? "table one" : "table zero") << " run "
                                            << int{Code.Run} << " level " << int{Code.Level}
                                            << " sign " << Sign << " padding " << Padding);
          EXPECT_EQ(Got.Error, 0u);
          EXPECT_EQ(Got.BitsRead, Coded.Count);
          EXPECT_EQ(Got.Coefficients, Expected.Coefficients);
          EXPECT_EQ(Got.Mask, Expected.Mask);
        }
      }
    }
  }
}

// Macroblock headers read without end checks away from the data's end and
// with them near it, and a macroblock whose address begins with MPEG-1
// stuffing is read again with them: the pictures do not depend on where
// the data ends or on stuffing in front of a macroblock.
TEST(Robustness, PicturesDoNotDependOnStuffingOrWhereTheDataEnds) {
  const std::vector<uint8_t> Plain = withEndCodes(fixture(kMpeg1), 1);
  const std::vector<std::vector<uint8_t>> Expected = picturesOf(Plain, 32, 32);
  ASSERT_GE(Expected.size(), 4u);

  // Eight 11-bit stuffing codes (88 bits, so bytes stay aligned) before
  // the first macroblock of every slice: after its start code, 5 bits of
  // quantiser and a zero extra-information bit.
  std::vector<uint8_t> Stuffed = Plain;
  std::vector<size_t> Slices;
  for (int Row = 1; Row <= 2; ++Row)
    for (size_t At : startCodes(Plain, Row))
      Slices.push_back(At);
  ASSERT_FALSE(Slices.empty());
  std::sort(Slices.rbegin(), Slices.rend());
  for (size_t At : Slices)
    Stuffed = insertBits(Stuffed, At * 8 + 32 + 6, 11, 0x00F, 8);

  // Zero bytes before the end code: the last picture's final macroblocks
  // are no longer near the data's end.
  std::vector<uint8_t> Padded = fixture(kMpeg1);
  Padded.insert(Padded.end(), 64, 0);
  Padded = withEndCodes(Padded, 1);

  const std::pair<const char *, const std::vector<uint8_t> *> Variants[] = {
      {"stuffed", &Stuffed}, {"padded", &Padded}};
  for (const auto &[Name, Stream] : Variants)
    EXPECT_EQ(picturesOf(*Stream, 32, 32), Expected) << Name;
}

// Each slice begins its own predictions, so a picture whose slices come in
// another order is the same picture. Pictures may go out in bands while
// they are decoded: a slice going back over rows already out must not
// leave those rows as they were before it. (The MPEG-2 fixture has a slice
// per macroblock row; the MPEG-1 one a slice per picture.)
TEST(Robustness, PicturesDoNotDependOnTheOrderOfTheirSlices) {
  const std::vector<uint8_t> Plain = withEndCodes(fixture(kMpeg2), 1);
  std::vector<size_t> Codes;
  for (size_t I = 0; I + 3 < Plain.size(); ++I)
    if (Plain[I] == 0 && Plain[I + 1] == 0 && Plain[I + 2] == 1)
      Codes.push_back(I);
  // Every picture's slice of the second macroblock row moved in front of
  // the slice of the first.
  std::vector<uint8_t> Swapped = Plain;
  int Moved = 0;
  for (size_t I = 0; I + 2 < Codes.size(); ++I) {
    const size_t A = Codes[I], B = Codes[I + 1], C = Codes[I + 2];
    if (Plain[A + 3] != 1 || Plain[B + 3] != 2)
      continue;
    std::copy(Plain.begin() + ptrdiff_t(B), Plain.begin() + ptrdiff_t(C),
              Swapped.begin() + ptrdiff_t(A));
    std::copy(Plain.begin() + ptrdiff_t(A), Plain.begin() + ptrdiff_t(B),
              Swapped.begin() + ptrdiff_t(A + C - B));
    ++Moved;
  }
  ASSERT_EQ(Moved, 4);
  const std::vector<std::vector<uint8_t>> Expected = picturesOf(Plain, 48, 32);
  ASSERT_EQ(Expected.size(), 4u);
  EXPECT_EQ(picturesOf(Swapped, 48, 32), Expected);
}

TEST(Robustness, InvalidFCodeDamagesThePicture) {
  std::vector<uint8_t> S = fixture(kMpeg1);
  std::vector<size_t> Pictures = startCodes(S, 0x00);
  ASSERT_GE(Pictures.size(), 2u);
  // P picture: 32 bits of start code, 10 temporal reference, 3 type, 16
  // vbv_delay, 1 full-pel flag, then the 3-bit forward f_code.
  setBits(S, Pictures[1] * 8 + 32 + 30, 3, 0);
  Decoder Dec(withEndCodes(S, 1));
  Dec.output(32, 32, 64);
  uint32_t Before = vdec::state().DamagedPictures;
  std::vector<Call> Calls = Dec.run();
  EXPECT_GT(vdec::state().DamagedPictures, Before);
  EXPECT_GE(Calls.size(), 5u);  // the stream still decodes to its end
}

TEST(Robustness, SlicesOutsideThePictureAreAbandoned) {
  std::vector<uint8_t> S = fixture(kMpeg1);
  for (size_t Slice : startCodes(S, 0x02))
    S[Slice + 3] = 0xAF;  // far below a 32-row picture
  Decoder Dec(withEndCodes(S, 1));
  Dec.output(32, 32, 64);
  std::vector<Call> Calls = Dec.run();
  EXPECT_GE(Calls.size(), 5u);
}

TEST(Robustness, OversizedOrEmptySequencesAreRefused) {
  for (uint32_t Size : {0u, 8u}) {
    std::vector<uint8_t> S = fixture(kMpeg1);
    setBits(S, 4 * 8, 12, Size);  // horizontal size
    Decoder Dec(S);
    Dec.output(32, 32, 64);
    std::vector<Call> Calls = Dec.run();
    for (const Call &C : Calls)
      EXPECT_EQ(C.Skipped, 1) << Size;
    EXPECT_EQ(Calls.front().Result, 2);
    EXPECT_EQ(vdec::state().SequenceRefusal, vdec::Refusal::Size);
    EXPECT_TRUE(vdec::state().SequenceWait);
  }
}

// Field pictures: the two fields of a frame go into one store and the
// frame is delivered once, when its second field ends, in display order.
TEST(FieldPictures, EachPairDeliversOneFrameInDisplayOrder) {
  vdec::testing::FieldStreamOptions O;  // 64 x 64: I0 P3 B1 B2 P6 B4 B5, all field pairs
  for (bool TopFirst : {true, false}) {
    O.TopFieldFirst = TopFirst;
    Decoder Dec(withEndCodes(vdec::testing::makeFieldStream(O), 1));
    Dec.output(scaled(64), scaled(64), scaled(64) * 2);
    std::vector<Call> Calls;
    std::vector<int> Structures;
    for (int I = 0; I < 100; ++I) {
      Calls.push_back(Dec.step());
      Structures.push_back(Dec.D.pictureStructure);
      if (Calls.back().Result != 0)
        break;
    }
    ASSERT_GE(Calls.size(), 15u);
    // Fourteen field pictures, then the end code delivers P6.
    EXPECT_EQ(skippedOf(Calls, 15),
              (std::vector<int>{1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0}));
    const int First = TopFirst ? 1 : 2;
    for (size_t I = 0; I < 14; ++I)
      EXPECT_EQ(Structures[I], I % 2 ? 3 - First : First) << I;
    // Temporal references of the calls that delivered: the display order
    // follows from the rules of frame pictures, with one call per field.
    EXPECT_EQ(Calls[1].TemporalReference, 0);
    EXPECT_EQ(Calls[5].TemporalReference, 1);
    EXPECT_EQ(Calls[7].TemporalReference, 2);
  }
}

// The second field takes the first field's decision: with only I pictures
// decoded, an I frame whose second field is a P field still comes out
// whole, as in a full decode.
TEST(FieldPictures, SecondFieldFollowsTheFirstFieldsDecision) {
  vdec::testing::FieldStreamOptions O;
  const std::vector<uint8_t> Stream = withEndCodes(vdec::testing::makeFieldStream(O), 1);
  std::vector<uint8_t> Full;
  {
    Decoder Dec(Stream);
    Dec.output(scaled(64), scaled(64), scaled(64) * 2);
    Dec.step();
    ASSERT_EQ(Dec.step().Skipped, 0);
    Full = Dec.Out;
  }
  Decoder Dec(Stream);
  Dec.D.decodeMask = 1;
  Dec.output(scaled(64), scaled(64), scaled(64) * 2);
  std::vector<Call> Calls = Dec.run();
  int Delivered = 0;
  for (const Call &C : Calls)
    Delivered += C.Skipped == 0;
  EXPECT_EQ(Delivered, 1);
  EXPECT_EQ(Calls[1].Skipped, 0);
  EXPECT_EQ(Dec.Out, Full);
}

// A first field whose second never comes (cut out of the stream) leaves
// its frame with the other field's old lines; decoding goes on, and the
// frames after it are delivered as before.
TEST(FieldPictures, AFirstFieldWithoutItsSecondIsPassedOver) {
  vdec::testing::FieldStreamOptions O;
  std::vector<uint8_t> S = vdec::testing::makeFieldStream(O);
  std::vector<size_t> Pictures = startCodes(S, 0x00);
  ASSERT_GE(Pictures.size(), 14u);
  // Pictures 4 and 5 are B1's fields: drop the second.
  S.erase(S.begin() + long(Pictures[5]), S.begin() + long(Pictures[6]));
  Decoder Dec(withEndCodes(S, 1));
  Dec.output(scaled(64), scaled(64), scaled(64) * 2);
  std::vector<Call> Calls = Dec.run();
  int Delivered = 0;
  for (const Call &C : Calls)
    Delivered += C.Skipped == 0;
  // B1 is lost; the six other frames come out.
  EXPECT_EQ(Delivered, 6);
}

// A B picture whose slices are all lost is shown as what the B store held:
// black after a set-up, never memory that was not written.
TEST(FrameStores, ABPictureWithoutSlicesShowsBlack) {
  std::vector<uint8_t> S = fixture(kMpeg2);
  std::vector<size_t> Pictures = startCodes(S, 0x00);
  ASSERT_EQ(Pictures.size(), 4u);  // I0 P2 B1 P3
  size_t FirstSlice = Pictures[2];
  while (FirstSlice < Pictures[3] && !(S[FirstSlice] == 0 && S[FirstSlice + 1] == 0 &&
                                       S[FirstSlice + 2] == 1 && S[FirstSlice + 3] >= 1 &&
                                       S[FirstSlice + 3] <= 0xAF))
    ++FirstSlice;
  ASSERT_LT(FirstSlice, Pictures[3]);
  S.erase(S.begin() + long(FirstSlice), S.begin() + long(Pictures[3]));
  Decoder Dec(withEndCodes(S, 1));
  const int W = scaled(48), H = scaled(32);
  Dec.output(W, H, W * 2);
  bool Seen = false;
  for (int I = 0; I < 10 && !Seen; ++I) {
    const Call C = Dec.step();
    if (C.Skipped == 0 && C.Type == 3) {
      Seen = true;
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          ASSERT_EQ(Dec.Out[size_t(Y) * W * 2 + 2 * X], 0) << X << "," << Y;
          ASSERT_EQ(Dec.Out[size_t(Y) * W * 2 + 2 * X + 1], vdec::KernelSet::kClearChroma)
              << X << "," << Y;
        }
    }
    if (C.Result != 0)
      break;
  }
  EXPECT_TRUE(Seen);
}

TEST(Output, PitchShorterThanARowWritesNothing) {
  Decoder Dec(fixture(kMpeg1));
  Dec.output(32, 32, scaled(32) * 2 - 2);  // one byte pair short of a packed YUV row
  Dec.run();
  for (uint8_t B : Dec.Out)
    ASSERT_EQ(B, 0xEE);
}

#if VDEC_HAS_POST_PROCESSING
// Out-of-range filter modes never index outside the tables: a strength
// outside 1-3 leaves the picture unfiltered.
TEST(Output, OutOfRangeFilterModesAreHarmless) {
  std::vector<uint8_t> Plain, Filtered;
  for (int Post = 0; Post < 2; ++Post) {
    Decoder Dec(fixture(kMpeg1));
    Dec.output(32, 32, 64);
    Dec.D.MPEGpostSwitch = Post;
    Dec.D.VerticalDeblock = Dec.D.HorizontalDeblock = Dec.D.TemporalIIR = 1;
    Dec.D.IIRMode = 9;
    Dec.D.DBmode = 7;
    Dec.step();
    (Post ? Filtered : Plain) = Dec.Out;
  }
  EXPECT_EQ(Plain, Filtered);
}
#else
// The plain builds have no post-processing and never read its fields.
TEST(Output, PostProcessingFieldsChangeNothing) {
  for (const char *Name : {kMpeg1, kMpeg2}) {
    std::vector<std::vector<uint8_t>> Pictures[2];
    for (int Post = 0; Post < 2; ++Post) {
      Decoder Dec(withEndCodes(fixture(Name), 1));
      Dec.output(48, 32, scaled(48) * 2);
      Dec.D.MPEGpostSwitch = Dec.D.MPEGpostSwitch2 = Post;
      Dec.D.VerticalDeblock = Dec.D.HorizontalDeblock = Dec.D.TemporalIIR = Post;
      Dec.D.IIRMode = Dec.D.DBmode = Post ? 2 : 0;
      Dec.D.StrongDiv = Dec.D.MediumDiv = Dec.D.WeakDiv = Dec.D.EdgeThr = Dec.D.CorrThr = 40 * Post;
      for (int I = 0; I < 6 && Dec.step().Result == 0; ++I)
        Pictures[Post].push_back(Dec.Out);
    }
    EXPECT_EQ(Pictures[0], Pictures[1]) << Name;
  }
}
#endif

// Codes outside 1 and 3-8, and the no-output flag, decode every picture
// (the same calls and results) but write nothing.
TEST(Output, UnknownFormatsAndNoOutputWriteNothing) {
  std::vector<Call> Reference;
  {
    Decoder Dec(withEndCodes(fixture(kMpeg1), 1));
    Dec.output(32, 32, 64);
    Reference = Dec.run();
  }
  struct Variant {
    int Format, NoOutput;
  };
  for (Variant V : {Variant{0, 0}, Variant{2, 0}, Variant{9, 0}, Variant{12, 0}, Variant{1, 1},
                    Variant{3, 1}}) {
    Decoder Dec(withEndCodes(fixture(kMpeg1), 1), V.Format);
    Dec.output(32, 32, 96);
    Dec.D.noOutput = V.NoOutput;
    std::vector<Call> Calls = Dec.run();
    ASSERT_EQ(Calls.size(), Reference.size()) << V.Format;
    for (size_t I = 0; I < Calls.size(); ++I) {
      EXPECT_EQ(Calls[I].Result, Reference[I].Result);
      EXPECT_EQ(Calls[I].Skipped, Reference[I].Skipped);
      EXPECT_EQ(Calls[I].Type, Reference[I].Type);
    }
    for (uint8_t B : Dec.Out)
      ASSERT_EQ(B, 0xEE) << V.Format << " " << V.NoOutput;
  }
}

// The descriptor reports the delivered size, and every format writes that
// many rows of that many pixels and nothing past them.
TEST(Output, DeliveredSizeAndRows) {
  struct Format {
    int Code, Bytes;
  };
  for (Format F : {Format{1, 2}, Format{3, 3}, Format{5, 2}, Format{7, 2}}) {
    Decoder Dec(fixture(kMpeg2), F.Code);
    const int W = scaled(48), H = scaled(32), Pitch = W * F.Bytes + 5;
    Dec.output(W, H, Pitch);
    Call First = Dec.step();
    ASSERT_EQ(First.Skipped, 0);
    EXPECT_EQ(Dec.D.width, W);
    EXPECT_EQ(Dec.D.height, H);
    for (int R = 0; R < H; ++R) {
      const uint8_t *Row = Dec.Out.data() + size_t(R) * Pitch;
      EXPECT_NE(std::count(Row, Row + W * F.Bytes, 0xEE), W * F.Bytes) << F.Code << " row " << R;
      for (int I = W * F.Bytes; I < Pitch; ++I)
        ASSERT_EQ(Row[I], 0xEE) << F.Code << " row " << R;
    }
    for (size_t I = size_t(Pitch) * H; I < Dec.Out.size(); ++I)
      ASSERT_EQ(Dec.Out[I], 0xEE) << F.Code;
  }
}

// A new sequence clears the reference a first P picture would draw on:
// black in vdecmmx, all planes 0 in the plain builds.
TEST(FrameStores, ANewSequenceClearsTheOtherReference) {
  Decoder Dec(fixture(kMpeg2));
  Dec.output(48, 32, 96);
  ASSERT_EQ(Dec.step().Type, 1);
  const vdec::DecoderState &S = vdec::state();
  const vdec::FrameStore &Other = S.Stores[S.OlderRef];
  const uint8_t Chroma = VDEC_HAS_POST_PROCESSING ? 128 : 0;
  for (int P = 0; P < 3; ++P) {
    const vdec::Plane &Pl = Other.P[P];
    ASSERT_EQ(Pl.Width, scaled(P ? 24 : 48));
    const size_t Size = size_t(Pl.Width) * Pl.Height;
    EXPECT_EQ(size_t(std::count(Pl.Data, Pl.Data + Size, P ? Chroma : 0)), Size) << P;
  }
}

// A 4:2:2 sequence cannot be decoded by any build: the call that meets it
// says so (result 2, no picture, no size) and its pictures are passed over.
TEST(Robustness, ChromaFormatOtherThan420IsRefused) {
  std::vector<uint8_t> S = fixture(kMpeg2);
  std::vector<size_t> Ext = startCodes(S, 0xB5);
  ASSERT_FALSE(Ext.empty());
  ASSERT_EQ(S[Ext[0] + 4] >> 4, 1);  // the sequence extension
  // 32 bits of start code, 4 identifier, 8 profile and level, 1
  // progressive_sequence, then chroma_format.
  setBits(S, Ext[0] * 8 + 32 + 4 + 8 + 1, 2, 2);
  Decoder Dec(S);
  Dec.output(48, 32, 96);
  Call First = Dec.step();
  EXPECT_EQ(First.Result, 2);
  EXPECT_EQ(First.Skipped, 1);
  EXPECT_EQ(Dec.D.width, 0);
  EXPECT_EQ(Dec.D.height, 0);
  EXPECT_EQ(vdec::state().SequenceRefusal, vdec::Refusal::ChromaFormat);
  for (const Call &C : Dec.run())
    EXPECT_EQ(C.Skipped, 1);
  for (uint8_t B : Dec.Out)
    ASSERT_EQ(B, 0xEE);
}

}  // namespace
