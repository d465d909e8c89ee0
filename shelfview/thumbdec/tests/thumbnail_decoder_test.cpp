// The thumbnail decoder over hand-made program streams: where it looks for
// the pack header, what it feeds and counts, and what it gives when the
// outside library is missing or lacks a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing/temp_root.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"
#include "shelfview/thumbdec/tests/stream_builder.h"

namespace shelfview {
namespace {

using namespace thumbdec_testing;

// A pack with a padding packet, an audio packet, and a video packet holding
// a sequence header and a sequence end code: a decode is attempted on it.
Bytes sequenceOnlyStream(bool Mpeg2, int Width = 720, int Height = 480) {
  Bytes Video = sequenceHeader(Width, Height);
  append(Video, kSequenceEnd);
  auto packet = Mpeg2 ? mpeg2Packet : mpeg1Packet;
  Bytes S = Mpeg2 ? mpeg2Pack() : mpeg1Pack();
  append(S, packet(0xC0, Bytes(40, 0x55)));
  append(S, packet(0xE0, Video));
  return S;
}

bool allZero(const uint8_t *P, size_t N) {
  return std::all_of(P, P + N, [](uint8_t B) { return B == 0; });
}

class ThumbDecoderTest : public ::testing::Test {
protected:
  void SetUp() override { ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1); }
  tavisk::kernel::test::TempRoot Root{"thumbdec"};
};

TEST_F(ThumbDecoderTest, APackHeaderOnlyAfterTheFirst4096BytesDecodesNothing) {
  CMpegThumbnail T;
  ASSERT_TRUE(T.decoderAvailable());
  for (const size_t Lead : {size_t(4093), size_t(5000)}) {
    // The block starts inside a video packet's payload.
    Bytes Block(Lead, 0x47);
    append(Block, sequenceOnlyStream(true));
    EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), int(Block.size())) << Lead;
    EXPECT_FALSE(T.decoded());
    EXPECT_TRUE(allZero(T.outputBuffer(), CMpegThumbnail::kOutputBytes));
  }
  // Beginning at 4092, all four bytes of the start code lie in the first 4096.
  Bytes Block(4092, 0x47);
  append(Block, sequenceOnlyStream(true));
  EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), int(Block.size()));
  EXPECT_TRUE(T.decoded());
}

TEST_F(ThumbDecoderTest, APackOfNeitherMpeg1NorMpeg2IsRefused) {
  CMpegThumbnail T;
  for (const uint8_t Marker : {uint8_t(0x84), uint8_t(0xC4)}) {
    Bytes Block = sequenceOnlyStream(true);
    Block[4] = Marker;
    EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), CMpegThumbnail::kUnknownPack) << int(Marker);
  }
}

// Both system layers reach the video payload: the sequence header's size
// shows in the pitch, and the decoder ends at the sequence end code.
TEST_F(ThumbDecoderTest, BothSystemLayersFeedTheVideoPayload) {
  for (const bool Mpeg2 : {false, true}) {
    CMpegThumbnail T;
    Bytes Block = sequenceOnlyStream(Mpeg2, 352, 240);
    append(Block, Bytes(100, 0));
    EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), int(Block.size()) - 100) << Mpeg2;
    EXPECT_TRUE(T.decoded());
    EXPECT_EQ(T.pictureWidth(), 352);
    EXPECT_EQ(T.pictureHeight(), 240);
  }
}

// A block that ends before feeding stops returns where it got to, without
// decoding: here the video packet is cut by the block's end.
TEST_F(ThumbDecoderTest, ABlockEndingInsideAPacketDecodesNothing) {
  CMpegThumbnail T;
  Bytes Block = sequenceOnlyStream(true);
  const size_t VideoAt = Block.size() - (sequenceHeader(720, 480).size() + 4 + 14);
  Block.pop_back();
  EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), int(VideoAt));
  EXPECT_FALSE(T.decoded());
}

// Without the library the picture stays black and the decode reports the
// failure; nothing is shown to the user (nothing to answer).
TEST_F(ThumbDecoderTest, WithoutTheLibraryThePictureStaysBlack) {
  for (const char *Name : {"mvdec2-absent.dll", "madec2.dll"}) {  // missing; lacking the four calls
    CMpegThumbnail T(Name);
    EXPECT_FALSE(T.decoderAvailable()) << Name;
    Bytes Block = sequenceOnlyStream(true);
    EXPECT_EQ(T.DecodePicture(Block.data(), int(Block.size())), CMpegThumbnail::kDecoderFailed) << Name;
    EXPECT_TRUE(allZero(T.outputBuffer(), CMpegThumbnail::kOutputBytes));
    std::vector<uint8_t> Thumb(80 * 60 * 3, 0xAA);
    EXPECT_TRUE(T.ScaleTo(Thumb.data(), 80, 60));
    EXPECT_TRUE(allZero(Thumb.data(), Thumb.size()));
  }
}

TEST_F(ThumbDecoderTest, TheLibraryIsFoundThroughTheSharedLibrariesKeyWhenNotByName) {
  const std::string Stored = tavisk::kernel::suitePathFromHostPath(std::string(TAVISK_BIN_DIR) + "/mvdec2.dll");
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, CPictureDecoder::kSharedDllsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(Key, "mvdec2-moved.dll", 0, REG_SZ, reinterpret_cast<const BYTE *>(Stored.c_str()),
                          DWORD(Stored.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  CPictureDecoder D("mvdec2-moved.dll");
  EXPECT_TRUE(D.available());
}

// The scanner counts picture start codes (a sequence end twice) across
// feeds, and Feed keeps room for the guard behind the data.
TEST_F(ThumbDecoderTest, FeedCountsPicturesAcrossCallsAndKeepsRoomForTheGuard) {
  CPictureDecoder D;
  EXPECT_EQ(D.Feed(Bytes{1, 2}.data(), 2), 0u);  // no buffer yet
  D.SetBufferSize(64);
  const Bytes A = {0, 0, 1, 0, 9, 0, 0};
  const Bytes B = {1, 0, 0, 0, 1, 0xB7, 0, 1, 0};
  EXPECT_EQ(D.Feed(A.data(), A.size()), A.size());
  EXPECT_EQ(D.Feed(B.data(), B.size()), B.size());
  EXPECT_EQ(D.bufferedPictures(), 4);
  EXPECT_EQ(D.totalPictures(), 4);
  const Bytes Long(100, 0x33);
  EXPECT_EQ(D.Feed(Long.data(), Long.size()), 64u - 16 - A.size() - B.size());
  EXPECT_EQ(D.Feed(Long.data(), Long.size()), 0u);
  D.Reset();
  EXPECT_EQ(D.bufferedPictures(), 0);
  EXPECT_EQ(D.Feed(Long.data(), Long.size()), 48u);
}

TEST_F(ThumbDecoderTest, ScaleWithoutAPictureWritesNothingForHeightZero) {
  CMpegThumbnail T;
  std::vector<uint8_t> Out(16, 0xAA);
  EXPECT_TRUE(T.ScaleTo(Out.data(), 0, 0));
  EXPECT_TRUE(std::all_of(Out.begin(), Out.end(), [](uint8_t B) { return B == 0xAA; }));
}

} // namespace
} // namespace shelfview
