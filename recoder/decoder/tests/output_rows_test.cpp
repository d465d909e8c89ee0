// The output stage writes every row of the picture and nothing outside it,
// whatever the height: an interlaced picture of 486 lines ends in half a
// group of four rows, which the interlaced and de-interlaced routines leave
// to the stage. Two runs into buffers filled with 0x00 and with 0xFF tell
// written bytes (equal in both) from untouched ones (the fill).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

using testing::StreamBuilder;

constexpr int kWidth = 16;
constexpr int kGuardBytes = 64;

// One interlaced MPEG-2 I frame, one macroblock per row, each row its own
// flat shade; then the sequence end.
std::vector<uint8_t> interlacedStream(int Height) {
  StreamBuilder S;
  S.sequenceHeader(kWidth, Height);
  S.sequenceExtension(false);
  S.gop(true);
  S.picture(0, 1);
  S.pictureCodingExtension(false);
  const int MbRows = 2 * ((Height + 31) / 32);
  for (int Row = 1; Row <= MbRows; ++Row) {
    S.slice(Row, 8);
    S.intraMacroblock(1, 3 * Row - 48, 40 - 2 * Row);
  }
  S.sequenceEnd();
  return S.Bytes;
}

int bytesPerPixel(int Format) {
  switch (Format) {
  case DOC_RGB24:
  case DOC_RGB24_TOPDOWN: return 3;
  default: return 2;
  }
}

// The output of the stream's picture in a buffer of Height rows of Pitch
// bytes, with guard bytes before and after, all filled with Fill first.
std::vector<uint8_t> decodeInto(const std::vector<uint8_t> &Stream, int Height, int Format, int Pitch,
                                bool Deinterlace, uint8_t Fill) {
  std::vector<uint8_t> Out(size_t(Height) * Pitch + 2 * kGuardBytes, Fill);
  const uint8_t *Cur = Stream.data(), *End = Stream.data() + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  EXPECT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  Desc.outputFormat = Format;
  Desc.outputPitch = Pitch;
  Desc.outputBuffer = Out.data() + kGuardBytes;
  Desc.progscan = Deinterlace;
  int Shown = 0;
  for (int Step = 0; Step < 4 && Mpeg3DecAFrame(D, &Desc) == 0; ++Step)
    Shown += !Desc.skipped;
  Mpeg3DecExit(D);
  EXPECT_EQ(Shown, 1);
  return Out;
}

struct RowsCase {
  int Format;
  bool Deinterlace;
};

class OutputRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(OutputRows, EveryRowOfA486LinePictureIsWrittenAndNothingElse) {
  const RowsCase C = GetParam();
  const int Height = 486;
  const int RowBytes = kWidth * bytesPerPixel(C.Format);
  const int Pitch = RowBytes + 8;
  const std::vector<uint8_t> Stream = interlacedStream(Height);
  const std::vector<uint8_t> Zeros = decodeInto(Stream, Height, C.Format, Pitch, C.Deinterlace, 0x00);
  const std::vector<uint8_t> Ones = decodeInto(Stream, Height, C.Format, Pitch, C.Deinterlace, 0xFF);
  for (size_t I = 0; I < Zeros.size(); ++I) {
    const bool Inside = I >= size_t(kGuardBytes) && I < Zeros.size() - kGuardBytes &&
                        int((I - kGuardBytes) % Pitch) < RowBytes;
    const int Row = int((I - kGuardBytes) / Pitch);
    if (Inside)
      ASSERT_EQ(Zeros[I], Ones[I]) << "byte " << (I - kGuardBytes) % Pitch << " of memory row " << Row
                                   << " not written";
    else
      ASSERT_TRUE(Zeros[I] == 0x00 && Ones[I] == 0xFF) << "byte " << I << " outside the picture written";
  }
}

// The top-down RGB codes write the rows of their bottom-up twins in the
// opposite order, picture row 0 at the lowest address.
TEST(OutputRowOrder, TopDownCodesAreTheBottomUpRowsReversed) {
  const int Height = 486;
  const std::vector<uint8_t> Stream = interlacedStream(Height);
  struct Pair {
    int BottomUp, TopDown;
  };
  for (Pair P : {Pair{DOC_RGB24, DOC_RGB24_TOPDOWN}, Pair{DOC_RGB565, DOC_RGB565_TOPDOWN},
                 Pair{DOC_RGB555, DOC_RGB555_TOPDOWN}}) {
    const int Pitch = kWidth * bytesPerPixel(P.BottomUp);
    const std::vector<uint8_t> Up = decodeInto(Stream, Height, P.BottomUp, Pitch, false, 0);
    const std::vector<uint8_t> Down = decodeInto(Stream, Height, P.TopDown, Pitch, false, 0);
    for (int R = 0; R < Height; ++R)
      ASSERT_EQ(0, std::memcmp(&Up[kGuardBytes + size_t(R) * Pitch], &Down[kGuardBytes + size_t(Height - 1 - R) * Pitch],
                               size_t(Pitch)))
          << "code " << P.TopDown << " row " << R;
    EXPECT_NE(0, std::memcmp(&Down[kGuardBytes], &Down[kGuardBytes + size_t(Height - 1) * Pitch], size_t(Pitch)))
        << "the stream's rows differ, so the order shows";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputRows,
                         ::testing::Values(RowsCase{DOC_YUY2, false}, RowsCase{DOC_YUY2, true},
                                           RowsCase{DOC_RGB24, false}, RowsCase{DOC_RGB24, true},
                                           RowsCase{DOC_RGB24_TOPDOWN, false}, RowsCase{DOC_RGB565, false},
                                           RowsCase{DOC_RGB565, true}, RowsCase{DOC_RGB555, false},
                                           RowsCase{DOC_RGB565_TOPDOWN, true}));

}  // namespace
}  // namespace mvdec
