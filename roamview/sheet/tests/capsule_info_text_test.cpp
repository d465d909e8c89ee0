// The capsule information pane's texts: channel codes, lengths and the
// resume entry of a capsule in the profile value the player view writes.
#include "roamview/sheet/capsule_info_text.h"

#include <gtest/gtest.h>

namespace roamview::sheet {
namespace {

// Feeds fixed inputs to the channel, length and resume-entry helpers and compares the texts they
// return. In the channel table, codes 201 to 300 show the code less 200 and those from 2150 up the
// code less 2100, so 2250 gives Ch150, while 5 is padded to two places.
TEST(CapsuleInfoText, ChannelCodes) {
  const struct {
    uint16_t Code;
    const char *Shown;
  } Cases[] = {
      {0, "News TV"},          {101, "Lynqa News TV"},  {102, "Video1 News TV"}, {103, "Video2 News TV"},
      {201, "Ch1 News TV"},    {300, "Ch100 News TV"},  {2250, "Ch150 News TV"}, {2228, "Ch128 News TV"},
      {2150, "Ch50 News TV"},  {5, "Ch 5 News TV"},     {2227, "Ch27 News TV"},  {65535, "Ch63435 News TV"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(capsuleChannelText(C.Code, "News TV"), C.Shown) << C.Code;
}

TEST(CapsuleInfoText, LengthsAndTheGrowingCapsule) {
  EXPECT_EQ(capsuleLengthText(0), "Recording");
  // 3723999 ms is 3723 s, or 1 h 2 min 3 s; the odd 999 ms are dropped, not rounded up.
  EXPECT_EQ(capsuleLengthText(3723999), "001:02:03");
  // 3,600,000,000 ms does not fit a 32-bit int, hence the 64-bit first factor.
  EXPECT_EQ(capsuleLengthText(int64_t(1000) * 3600 * 1000), "1000:00:00");
}

TEST(CapsuleInfoText, TheResumeEntryOfACapsule) {
  const std::string Value = "<C:\\Temp\\srv (3)>12/18/2026 21:00\\000:10:05<C:\\Temp\\srv (4)>12/17/2026\\001:00:00 ";
  // The entries hold paths without an extension, so the .mpg has to come off before the
  // comparison.
  const ResumeEntry First = findResumeEntry(Value, "C:\\Temp\\srv (3).mpg");
  EXPECT_TRUE(First.Found);
  EXPECT_EQ(First.PlaybackTime, "12/18/2026 21:00");
  EXPECT_EQ(First.StopPosition, "000:10:05");
  const ResumeEntry Last = findResumeEntry(Value, "C:\\Temp\\srv (4).mpg");
  EXPECT_EQ(Last.StopPosition, "001:00:00") << "the last entry without the writer's blank";
  EXPECT_EQ(stopPositionSeconds(Last.StopPosition), 3600);
  EXPECT_FALSE(findResumeEntry(Value, "C:\\Temp\\srv (5).mpg").Found);
  EXPECT_FALSE(findResumeEntry(Value, "abc").Found);
  EXPECT_EQ(stopPositionSeconds("garbage"), 0);
}

} // namespace
} // namespace roamview::sheet
