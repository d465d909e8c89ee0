// Live mode: a reader that follows the published blocks rebuilds the stream
// byte for byte, however large the payloads; index records replace each
// other in the mapping.
#include "filters/capsink/capsule_writer.h"

#include "fake_store.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace capsink;
using namespace tavisk::capsule;
using capsink::test::FakeStore;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes tagged(uint16_t Tag, const uint8_t *Payload, size_t Length) {
  Bytes B(4 + Length);
  std::memcpy(B.data(), &Tag, 2);
  std::memcpy(B.data() + 4, Payload, Length);
  return B;
}

// A program stream of Count packs whose bytes differ from pack to pack, so
// any block out of order or overwritten shows; the last pack starts with
// the end code.
Bytes numberedStream(size_t Count) {
  Bytes B(Count * 2048);
  for (size_t I = 0; I < B.size(); ++I)
    B[I] = uint8_t(I * 7 + I / 2048);
  for (size_t P = 0; P < Count; ++P) {
    const uint8_t Head[] = {0, 0, 1, uint8_t(P + 1 == Count ? 0xB9 : 0xBA), 0x44};
    std::memcpy(B.data() + P * 2048, Head, 5);
  }
  return B;
}

struct LiveFixture : ::testing::Test {
  tavisk::kernel::test::TempRoot Root{"capsink-live"};
  FakeStore Store;
  CapsinkTrace Trace;
  CapsuleWriter Writer{Store, Trace};
  std::vector<WPARAM> Notices;
  HANDLE ReaderMapping = nullptr;
  const uint8_t *ReaderView = nullptr;
  HANDLE ReaderEvent = nullptr;

  void SetUp() override {
    // The cut payload's pause runs on the test clock.
    tavisk::kernel::setMonotonicClockRate(1000);
    Writer.setNoticeSink([this](HWND, UINT, WPARAM Code, LPARAM) { Notices.push_back(Code); });
    Writer.setTape(HWND(7), LiveTapeID, 0x775);
    ReaderMapping = OpenFileMapping(FILE_MAP_READ, FALSE, LiveMappingName);
    ASSERT_NE(ReaderMapping, nullptr);
    ReaderView = static_cast<const uint8_t *>(MapViewOfFile(ReaderMapping, FILE_MAP_READ, 0, 0, LiveMappingSize));
    ASSERT_NE(ReaderView, nullptr);
    ReaderEvent = OpenEvent(SYNCHRONIZE, FALSE, LiveEventName);
    ASSERT_NE(ReaderEvent, nullptr);
  }
  void TearDown() override {
    if (ReaderView)
      UnmapViewOfFile(ReaderView);
    if (ReaderMapping)
      CloseHandle(ReaderMapping);
    if (ReaderEvent)
      CloseHandle(ReaderEvent);
    tavisk::kernel::clearTestMonotonicClock();
  }
  uint32_t u32At(size_t Offset) const {
    uint32_t V;
    std::memcpy(&V, ReaderView + Offset, 4);
    return V;
  }
};

TEST_F(LiveFixture, AReaderFollowingTheBlocksRebuildsTheStreamExactly) {
  Bytes Rebuilt;
  uint32_t LastCounter = 0;
  size_t LongestBlock = 0;
  // The reader of a block: woken by the event, it takes the half the
  // writer has just left.
  Writer.live().setPublishHook([&] {
    ASSERT_EQ(WaitForSingleObject(ReaderEvent, 0), WAIT_OBJECT_0);
    uint32_t Counter = u32At(LiveCounterOffset);
    uint32_t Length = u32At(LiveLengthOffset);
    ASSERT_EQ(Counter, LastCounter + 1);
    LastCounter = Counter;
    ASSERT_LE(Length, LiveHalfSize);
    LongestBlock = std::max<size_t>(LongestBlock, Length);
    const uint8_t *Half = ReaderView + (Counter % 2 ? LiveHalfBOffset : LiveHalfAOffset);
    Rebuilt.insert(Rebuilt.end(), Half, Half + Length);
  });

  Bytes Stream = numberedStream(1600); // 3.2 MB
  const size_t Payloads[] = {2048, 600 * 1024, 100 * 1000, 1536 * 1024, 300 * 1000, 524289, 7};
  size_t At = 0;
  for (size_t Length : Payloads) {
    Bytes Sample = tagged(CAPSINK_TAG_STREAM, Stream.data() + At, Length);
    Writer.takeSample(Sample.data(), Sample.size(), true);
    At += Length;
  }
  Bytes Rest = tagged(CAPSINK_TAG_STREAM, Stream.data() + At, Stream.size() - At);
  Writer.takeSample(Rest.data(), Rest.size(), true);
  // After the end code nothing more is published.
  Bytes Late = tagged(CAPSINK_TAG_STREAM, Stream.data(), 4096);
  Writer.takeSample(Late.data(), Late.size(), true);

  // Everything up to and with the end code at the head of the last pack.
  Stream.resize(Stream.size() - 2048 + 4);
  ASSERT_EQ(Rebuilt.size(), Stream.size());
  EXPECT_TRUE(Rebuilt == Stream);
  EXPECT_EQ(LongestBlock, LiveHalfSize) << "the 1.5 MB payload fills a whole half";
  EXPECT_TRUE(Notices.empty());
}

TEST_F(LiveFixture, ThumbnailsReplaceTheRecordAtTheLiveBytePosition) {
  Bytes Stream = numberedStream(8);
  Bytes Sample = tagged(CAPSINK_TAG_STREAM, Stream.data(), 3 * 2048);
  Writer.takeSample(Sample.data(), Sample.size(), true);

  Bytes Thumb(4 + ThumbnailSize, 0x5A);
  const uint32_t Mode = TVAUDIO_STEREO;
  std::memcpy(Thumb.data(), &Mode, 4);
  for (int Round = 0; Round < 2; ++Round) {
    Sample = tagged(CAPSINK_TAG_THUMBNAIL, Thumb.data(), Thumb.size());
    Writer.takeSample(Sample.data(), Sample.size(), true);
  }
  CapsuleIndexRecord Record;
  std::memcpy(&Record, ReaderView + LiveRecordOffset, RecordSize);
  CapsuleIndexRecord Want = buildIndexRecord(0, Mode, 3 * 2048, Thumb.data() + 4);
  EXPECT_EQ(std::memcmp(&Record, &Want, RecordSize), 0);
  EXPECT_EQ((std::vector<WPARAM>{0x100, 0x100}), Notices);
  EXPECT_EQ(Store.Calls.size(), 0u) << "live mode touches no tape";
}

TEST_F(LiveFixture, SwitchingLiveModeOnAgainClearsTheMapping) {
  Bytes Stream = numberedStream(400);
  Bytes Sample = tagged(CAPSINK_TAG_STREAM, Stream.data(), Stream.size());
  Writer.takeSample(Sample.data(), Sample.size(), true);
  EXPECT_GT(u32At(LiveCounterOffset), 0u);
  Writer.setTape(HWND(7), LiveTapeID, 0x775);
  EXPECT_EQ(u32At(LiveCounterOffset), 0u);
  EXPECT_EQ(u32At(LiveLengthOffset), 0u);
  EXPECT_FALSE(Writer.stopped());
}

} // namespace
