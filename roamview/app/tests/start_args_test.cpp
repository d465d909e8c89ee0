// The command line's forms, the capsule ID argument, the layout values and
// the help topics.
#include "roamview/app/start_args.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

// Each row is parsed on its own. Results 1 to 3 need the exact spelling and the exact number of
// arguments: "-capsule" alone, with two values or written "-Capsule" gives -1, while no arguments
// at all give 0.
TEST(StartArgsTest, CommandLineForms) {
  struct Case {
    std::vector<std::string> Args;
    int Result;
  } const Cases[] = {
      {{}, 0},
      {{"-tvpi", "C:\\prog.tvpi"}, 1},
      {{"-capsule", "12"}, 2},
      {{"-notstartlive"}, 3},
      {{"-notstartlive", "x"}, -1},
      {{"-capsule"}, -1},
      {{"-tvpi"}, -1},
      {{"-Capsule", "12"}, -1},
      {{"-capsule", "12", "13"}, -1},
      {{"x"}, -1},
  };
  for (const Case &C : Cases) {
    std::string Shown;
    for (const std::string &A : C.Args)
      Shown += A + " ";
    EXPECT_EQ(ParseCommandLine(C.Args), C.Result) << Shown;
  }
}

TEST(StartArgsTest, CapsuleIdIsTheDecimalValue) {
  EXPECT_EQ(CapsuleIdArgument("12"), 12);
  // Leading zeros do not make the number octal (that would give 10), and reading stops at the
  // first character that is no digit.
  EXPECT_EQ(CapsuleIdArgument("0012x"), 12);
  EXPECT_EQ(CapsuleIdArgument("abc"), 0);
  EXPECT_EQ(CapsuleIdArgument(""), 0);
  // Forty nines are far beyond a 64-bit integer; the result must not exceed nine digits.
  EXPECT_LE(CapsuleIdArgument(std::string(40, '9')), 999999999L); // no overflow
}

TEST(StartArgsTest, LayoutKeysAndTheErrorOfAnUnknownOne) {
  tavisk::kernel::test::TempRoot Root{"roamview-layout"};
  const std::pair<int, int> Known[] = {{1000, 363}, {1001, 5},   {1002, 258}, {1004, 320}, {1006, 482},
                                       {1008, 18},  {1014, 18},  {1019, 258}, {1020, 79},  {1023, 85},
                                       {1024, 210}, {1025, 210}};
  for (auto [Key, Value] : Known)
    EXPECT_EQ(LayoutMetric(Key), Value) << Key;
  // Checked before the unknown keys, so the two boxes counted below come from them alone.
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  // The box opens inside LayoutMetric, so its answer is queued before the call.
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  EXPECT_EQ(LayoutMetric(1026), 0);
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  EXPECT_EQ(LayoutMetric(999), 0);
  auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, "ERROR : 1026");
  EXPECT_EQ(Shown[1].Text, "ERROR : 999");
}

TEST(StartArgsTest, HelpContextsOfThePagesAreTranslated) {
  // Two contexts share topic 2003; 0x200C2, one past the last translated here, and 5 come back
  // unchanged.
  const std::pair<unsigned, unsigned> Cases[] = {{0x20080, 1000}, {0x200BE, 2001}, {0x200BF, 2002},
                                                 {0x200C0, 2003}, {0x200C1, 2003}, {0x200C2, 0x200C2},
                                                 {5, 5}};
  for (auto [Context, Topic] : Cases)
    EXPECT_EQ(HelpTopic(Context), Topic) << std::hex << Context;
}

} // namespace
} // namespace roamview
