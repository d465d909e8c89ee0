// The decoder's input buffer: counting while appending, the pad, room,
// compaction, the search for the first start code that is not a slice, and
// a decoder bound to the buffer.
#include "recoder/decoder/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"

namespace mvdec {
namespace {

using Bytes = std::vector<uint8_t>;

// Two eight-byte units, each a run of zeros closed by the start code 00 00 01 B4. The count gives
// B4 no meaning, so these bytes would add no picture, end or sequence.
const Bytes kPad = {0, 0, 0, 0, 0, 0, 1, 0xB4, 0, 0, 0, 0, 0, 0, 1, 0xB4};

// Appends made in pieces, and the counts they leave.
struct CountCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char *Name;
  std::vector<Bytes> Pieces;
  // Follows the rule of StartCodeScan: one for each picture code plus two for each sequence end
  // code.
  uint32_t Pictures;
  uint32_t Ends;
};

class BitstreamCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(BitstreamCounts, CountsAsTheByteWiseMachine) {
  const CountCase &C = GetParam();
  Bitstream B;
  ASSERT_EQ(B.allocate(256), 256u);
  Bytes All;
  for (const Bytes &P : C.Pieces) {
    EXPECT_EQ(B.appendCounted(P.data(), uint32_t(P.size())), P.size());
    All.insert(All.end(), P.begin(), P.end());
  }
  // Nothing here takes a picture, so the pending count still equals the total.
  EXPECT_EQ(B.pendingPictures(), C.Pictures);
  EXPECT_EQ(B.totalPictures(), C.Pictures);
  EXPECT_EQ(B.sequenceEnds(), C.Ends);
  // The pad lies beyond end() and must not show in used(); the next append would otherwise land
  // after it instead of over it.
  ASSERT_EQ(B.used(), All.size());
  EXPECT_EQ(0, std::memcmp(B.begin(), All.data(), All.size()));
  EXPECT_EQ(0, std::memcmp(B.end(), kPad.data(), kPad.size())) << "the pad follows the data";
}

// Long runs without a zero byte take the word-wise path; the counts must
// be those of the byte-wise machine wherever the codes fall.
Bytes filler(size_t N) { return Bytes(N, 0x5A); }
Bytes cat(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &P : Parts)
    Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// Expected counts are pictures, then sequence ends. In CodesAmongLongRuns the first piece holds
// one picture code and ends in 00 00; the second opens with 01 B7, which completes an end code
// across the appends and adds two, giving 3 and 1. In ZeroAfterACodeStartsNoPrefix the fourth byte
// is the code itself and puts the machine back in state 0, so the single zero after it is no
// prefix and the last 01 00 counts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitstreamCounts,
    ::testing::Values(
        CountCase{"PictureCode", {{0, 0, 1, 0}}, 1, 0},
        CountCase{"PrefixSplitAcrossAppends", {{0, 0}, {1, 0}}, 1, 0},
        CountCase{"SplitAfterEveryByte", {{0}, {0}, {1}, {0}}, 1, 0},
        CountCase{"SequenceEndCountsTwo", {{0, 0, 1, 0xB7}}, 2, 1},
        CountCase{"SequenceHeaderAndSliceCountNothing", {{0, 0, 1, 0xB3, 0, 0, 1, 1}}, 0, 0},
        CountCase{"MoreZerosBeforeThePrefix", {{0, 0, 0, 0, 1, 0}}, 1, 0},
        CountCase{"ZeroAfterACodeStartsNoPrefix", {{0, 0, 1, 0, 0, 1, 0}}, 1, 0},
        CountCase{"CodesAmongLongRuns",
                  {cat({filler(13), {0, 0, 1, 0}, filler(29), {0, 0}}), cat({{1, 0xB7}, filler(17)})}, 3, 1},
        CountCase{"CodeAtAWordBoundary", {cat({filler(8), {0, 0, 1, 0}, filler(8)})}, 1, 0}),
    [](const ::testing::TestParamInfo<CountCase> &I) { return std::string(I.param.Name); });

TEST(Bitstream, CountedAppendAlwaysLeavesTheRoomOfThePad) {
  Bitstream B;
  ASSERT_EQ(B.allocate(64), 64u);
  const Bytes Some(20, 0x11);
  ASSERT_EQ(B.appendCounted(Some.data(), 20), 20u);
  // 44 bytes free: an append of n with n + 15 free takes n - 1.
  const Bytes More(29, 0x22);
  EXPECT_EQ(B.appendCounted(More.data(), 29), 28u);
  // 20 + 28 = 48 used, which leaves exactly the 16 bytes of the pad in the block of 64.
  EXPECT_EQ(B.used(), 48u);
  EXPECT_EQ(0, std::memcmp(B.end(), kPad.data(), kPad.size()));
  EXPECT_EQ(B.appendCounted(More.data(), 29), 0u) << "nothing fits beside the pad";
  EXPECT_EQ(B.appendRaw(More.data(), 29), 16u) << "a raw append may use the pad's room";
  EXPECT_EQ(B.appendCounted(More.data(), 29), 0u) << "and then no pad is written past the block";
}

TEST(Bitstream, CompactionMovesTheUnreadBytesAndCountsTheRest) {
  Bitstream B;
  ASSERT_EQ(B.allocate(64), 64u);
  EXPECT_EQ(B.compact(), 0u) << "nothing read";
  const Bytes Data = {1, 2, 3, 4, 5, 6, 7, 8};
  B.appendCounted(Data.data(), 8);
  *B.readCursor() = B.begin() + 3;
  // The return value is the number of read bytes dropped from the front: 8 used less 3 leaves 5,
  // and the byte 4 moves to the start.
  EXPECT_EQ(B.compact(), 3u);
  EXPECT_EQ(B.consumed(), 3u);
  EXPECT_EQ(B.read(), B.begin());
  EXPECT_EQ(B.used(), 5u);
  EXPECT_EQ(B.begin()[0], 4);
  // A cursor outside the data is left for the caller to notice.
  *B.readCursor() = B.end() + 1;
  // With the cursor one past the end, end minus read would be -1; unread() must give 0, not a
  // wrapped count.
  EXPECT_EQ(B.compact(), 0u);
  EXPECT_EQ(B.unread(), 0u);
  B.reset();
  EXPECT_EQ(B.consumed(), 0u);
  EXPECT_EQ(B.used(), 0u);
}

TEST(Bitstream, WithoutStorageNothingIsTaken) {
  Bitstream B;
  const Bytes Data = {0, 0, 1, 0};
  EXPECT_EQ(B.appendCounted(Data.data(), 4), 0u);
  EXPECT_EQ(B.appendRaw(Data.data(), 4), 0u);
  EXPECT_EQ(B.compact(), 0u);
  // A size of zero leaves the buffer as it was without storage, so the append after it still takes
  // nothing.
  EXPECT_EQ(B.allocate(0), 0u);
  EXPECT_EQ(B.appendCounted(Data.data(), 4), 0u);
}

TEST(Bitstream, FirstNonSliceStartCodeSkipsSlices) {
  const Bytes Data = {0x12, 0, 0, 1, 5, 0x33, 0, 0, 1, 0xAF, 0, 0, 0, 1, 0xB8, 0, 0, 1, 0};
  // Codes 05 and AF are passed over. Three zeros stand before the 01 at index 13, and the result
  // points at the last two of them, index 11, not at the extra zero at 10.
  const uint8_t *Found = Bitstream::findFirstNonSlice(Data.data(), Data.data() + Data.size());
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(Found - Data.data(), 11) << "the group header's prefix";
  EXPECT_EQ(Bitstream::findFirstNonSlice(Data.data(), Data.data() + 14), nullptr) << "code byte not in range";
  const Bytes Picture = {0, 0, 1, 0};
  EXPECT_EQ(Bitstream::findFirstNonSlice(Picture.data(), Picture.data() + 4), Picture.data());
  // Code 01 ends the search although it is a slice code: only the slices after the first row are
  // skipped.
  const Bytes FirstRow = {0, 0, 1, 1};
  EXPECT_EQ(Bitstream::findFirstNonSlice(FirstRow.data(), FirstRow.data() + 4), FirstRow.data());
}

TEST(Bitstream, BoundDecoderStopsAtOnceOnAPadOnlyBuffer) {
  Bitstream B;
  ASSERT_EQ(B.allocate(1024), 1024u);
  // An append of no bytes still writes the pad, so the decoder has a start code to meet although
  // used() is 0.
  B.appendCounted(nullptr, 0);
  DecoderInstance *D = nullptr;
  // The decoder gets pointers to the buffer's own cursors, so B must outlive D.
  ASSERT_EQ(Mpeg3DecInit(&D, B.readCursor(), B.endCursor(), B.bitCursor()), 0);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  EXPECT_EQ(Mpeg3DecAFrame(D, &Desc), 2);
  EXPECT_EQ(Desc.skipped, 1);
  EXPECT_EQ(B.read(), B.begin());
  EXPECT_EQ(Mpeg3DecExit(D), 0);
}

}  // namespace
}  // namespace mvdec
