// The channel list: captions from number and text, stepping round the
// list, finding by name, and an empty or shrunken list after a reload.
#include "roamview/client/channel_list.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

TEST(ChannelListTest, CaptionsComeFromNumberAndName) {
  struct Case {
    int Number;
    const char *Text, *Caption;
  } const Cases[] = {
      {5, "News,1,2", "Ch 5 News"}, {12, "Sport", "Ch12 "},       {-1, "Front,0", "Video1 Front"},
      {-2, "Rear,0", "Video2 Rear"}, {-3, "Link,0", "Lynqa Link"}, {0, "Plain,3", "Plain"},
      {-4, "Other,3", "Other"},      {7, ",x", "Ch 7 "},
  };
  CChannelList List;
  for (const Case &C : Cases)
    EXPECT_EQ(List.AddChannel(C.Number, C.Text), 1);
  ASSERT_EQ(List.Count(), static_cast<int>(std::size(Cases)));
  for (int I = 0; I < List.Count(); ++I) {
    EXPECT_EQ(List.Caption(I), Cases[I].Caption) << I;
    EXPECT_EQ(List.InfoText(I), Cases[I].Text) << I;
  }
  // A long name is kept whole.
  std::string Long(1000, 'n');
  List.AddChannel(3, Long + ",1");
  EXPECT_EQ(List.Caption(List.Count() - 1), "Ch 3 " + Long);
}

TEST(ChannelListTest, StepsGoRoundTheList) {
  CChannelList List;
  for (int N = 1; N <= 3; ++N)
    List.AddChannel(N, "C,0");
  ASSERT_EQ(List.SetCurrent(2), 1);
  EXPECT_EQ(List.NextIndex(), 0);
  EXPECT_EQ(List.PreviousIndex(), 1);
  ASSERT_EQ(List.SetCurrent(0), 1);
  EXPECT_EQ(List.NextIndex(), 1);
  EXPECT_EQ(List.PreviousIndex(), 2);
  EXPECT_EQ(List.SetCurrent(3), 0);
  EXPECT_EQ(List.SetCurrent(-1), 0);
  EXPECT_EQ(List.Current(), 0);
}

TEST(ChannelListTest, FindByNameSelectsTheFirstMatch) {
  CChannelList List;
  List.AddChannel(4, "News,0");
  List.AddChannel(-1, "Cam,0");
  List.AddChannel(-1, "Deck,0");
  EXPECT_EQ(List.FindByName("Video1"), 1);
  EXPECT_EQ(List.Current(), 1);
  EXPECT_EQ(List.FindByName("video1"), 0); // case counts
  EXPECT_EQ(List.FindByName("Sport"), 0);
  EXPECT_EQ(List.Current(), 1);
}

TEST(ChannelListTest, EmptyAndShrunkenListsStayInRange) {
  CChannelList List;
  EXPECT_EQ(List.Current(), -1);
  EXPECT_EQ(List.NextIndex(), -1);
  EXPECT_EQ(List.PreviousIndex(), -1);
  EXPECT_EQ(List.FindByName(""), 0);
  EXPECT_EQ(List.Caption(0), "");
  EXPECT_EQ(List.InfoText(-1), "");

  for (int N = 1; N <= 5; ++N)
    List.AddChannel(N, "C,0");
  ASSERT_EQ(List.SetCurrent(4), 1);
  // A reload with two channels: the current one is the last that is left.
  List.Clear();
  EXPECT_EQ(List.Current(), -1);
  List.AddEntry("A,0", "Ch 1 A");
  List.AddEntry("B,0", "Ch 2 B");
  EXPECT_EQ(List.Current(), 1);
  EXPECT_EQ(List.NextIndex(), 0);
  EXPECT_EQ(List.PreviousIndex(), 0);
  EXPECT_EQ(List.Caption(2), "");
  EXPECT_EQ(List.Caption(1), "Ch 2 B");
}

} // namespace
} // namespace roamview
