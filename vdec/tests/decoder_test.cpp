// The four exports and the frame driver on small committed streams: display
// order, the decode mask, discontinuities, resynchronisation, and damaged
// or hostile input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdec/core/decoder_state.h"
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
    MpegDecInitMMX(&Current, &End, &Bit);
    D.outputFormat = Format;
    D.decodeMask = 7;
  }
  ~Decoder() { MpegDecExitMMX(); }
  void output(int Width, int Height, int Pitch) {
    Out.assign(size_t(Pitch) * Height + 64, 0xEE);
    D.outputBuffer = Out.data();
    D.outputPitch = Pitch;
  }
  Call step() {
    int R = MpegDecAFrameMMX(&D);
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
  MpegDecDisconMMX();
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
    EXPECT_TRUE(vdec::state().SequenceWait);
  }
}

TEST(Robustness, FieldPicturesAreRefused) {
  std::vector<uint8_t> S = fixture(kMpeg2);
  // Picture coding extension: 32 bits start code, 4 identifier, 16 f_codes,
  // 2 intra DC precision, then picture_structure: make every picture a top
  // field.
  size_t Count = 0;
  for (size_t E : startCodes(S, 0xB5))
    if ((S[E + 4] >> 4) == 8) {
      setBits(S, E * 8 + 32 + 4 + 16 + 2, 2, 1);
      ++Count;
    }
  ASSERT_GT(Count, 0u);
  Decoder Dec(S);
  Dec.output(48, 32, 96);
  std::vector<Call> Calls = Dec.run();
  for (const Call &C : Calls)
    EXPECT_EQ(C.Skipped, 1);
  EXPECT_EQ(Dec.D.pictureStructure, 1);
}

TEST(Output, PitchShorterThanARowWritesNothing) {
  Decoder Dec(fixture(kMpeg1));
  Dec.output(32, 32, 62);  // a packed YUV row needs 64 bytes
  Dec.run();
  for (uint8_t B : Dec.Out)
    ASSERT_EQ(B, 0xEE);
}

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

}  // namespace
