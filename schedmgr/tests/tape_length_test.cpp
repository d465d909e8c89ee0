// The length of a recording from its first and last video stamps, on tapes
// of hand-made packs with stamps where the cases want them.
#include "schedmgr/pack_stamp.h"
#include "schedmgr/rec_messages.h"
#include "schedmgr/tests/rec_host.h"

#include <gtest/gtest.h>


namespace schedmgr::test {
namespace {

class TapeLengthTest : public RecHostTest {
protected:
  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    makeWindow();
  }
};

// Blocks without a stamp: a pack whose first packet is not video.
void unstamp(std::vector<uint8_t> &Data, size_t From, size_t To) {
  for (size_t Block = From; Block < To; ++Block)
    Data[Block * 2048 + 17] = 0xC0;
}

TEST(PackStamp, ReadsTheThirtyThreeBitStamp) {
  for (int64_t Pts : {int64_t(0), int64_t(90000), (int64_t(1) << 33) - 1, int64_t(0x1'2345'6789)}) {
    const std::vector<uint8_t> Block = syntheticPacks(1, Pts);
    EXPECT_EQ(blockStamp(Block.data(), Block.size()), std::optional<int64_t>(Pts));
  }
  std::vector<uint8_t> Block = syntheticPacks(1, 1234);
  Block[21] = 0; // no PTS flag
  EXPECT_FALSE(blockStamp(Block.data(), Block.size()));
  EXPECT_FALSE(blockStamp(Block.data(), 27)) << "too short to hold a stamp";
  Block = syntheticPacks(1, 1234);
  Block[3] = 0xBB; // not a pack
  EXPECT_FALSE(blockStamp(Block.data(), Block.size()));
}

TEST_F(TapeLengthTest, StampsFromTheFirstAndTheLastBlocks) {
  struct Row {
    const char *Name;
    DWORD Blocks;
    size_t UnstampedFrom, UnstampedTo; // blocks without a stamp
    DWORD Expected;                    // 0: not measurable
  };
  const Row Rows[] = {
      {"all stamped", 300, 0, 0, syntheticLength(300)},
      {"exactly one window", 100, 0, 0, syntheticLength(100)},
      {"fewer than 100 blocks", 99, 0, 0, 0},
      {"empty", 0, 0, 0, 0},
      {"the last stamp 150 blocks from the end", 400, 250, 400, syntheticLength(250)},
      {"the last stamp 550 blocks from the end", 800, 250, 800, syntheticLength(250)},
      {"no stamp in the last 600 blocks", 800, 150, 800, 0},
      {"first stamp after the first 100 blocks", 300, 0, 120, DWORD((90000 + 299 * FrameTicks) / 90)},
  };
  tape().ChangeRecStatus(REC_RESERVE_STARTING); // so a failure is shown, not only logged
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::vector<uint8_t> Data = syntheticPacks(R.Blocks, 90000);
    unstamp(Data, R.UnstampedFrom, R.UnstampedTo);
    const DWORD Tape = tapeWith(Data, R.Name);
    takeHost();
    EXPECT_EQ(tape().MeasureTapeLength(Tape), R.Expected);
    EXPECT_EQ(has(takeHost(), WM_ERROR_NOTICE, 2008, 0), R.Expected == 0);
  }
}

// A recording too short to measure keeps the length the writer stored when
// it closed the tape.
TEST_F(TapeLengthTest, AnUnmeasurableRecordingKeepsTheStoredLength) {
  fakeScript().BlocksToWrite = 99;
  fakeScript().LengthOnClose = 3300;
  const DWORD Tape = startViewerRecording();
  send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  pump();
  const TapeFacts Facts = tapeFacts(Tape);
  EXPECT_EQ(Facts.Status, 0u);
  EXPECT_EQ(Facts.Length, 3300u);
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_ENDED, 0));
}

} // namespace
} // namespace schedmgr::test
