// The operation log, the key-reception line and the viewer's title choice.
#include "irremote/irremote_log.h"
#include "irremote/viewer_title.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace irremote;

TEST(IrremoteLogTest, StampWithTwoBlanksAndAHundredLines) {
  tavisk::kernel::test::TempRoot Root("irremote-log");
  IrremoteLog Log;
  Log.write("first");
  ASSERT_EQ(Log.lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(Log.lines()[0],
                               std::regex(R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\]  first)")))
      << Log.lines()[0];
  for (int I = 2; I <= 101; ++I)
    Log.write("line " + std::to_string(I));
  ASSERT_EQ(Log.lines().size(), 100u);
  EXPECT_NE(Log.lines().front().find("  line 2"), std::string::npos);
  EXPECT_NE(Log.lines().back().find("  line 101"), std::string::npos);
}

TEST(IrremoteLogTest, KeyReceivedTexts) {
  const struct {
    uint16_t Category, Key;
    const char *Text;
  } Cases[] = {
      {0x10e1, 7, "機種(0x10e1)の機能(0x0007)を受信"},
      {5722, 29, "Vdx PC1の録画を受信"},
      {1, 21, "TVの電源を受信"},
      {1209, 46, "VTR4の電源入を受信"},
      {890, 47, "PC3の電源断を受信"},
      {5305, 24, "VTR6の停止を受信"},
      {1658, 0x7F, "Vdx PC2の機能(0x007f)を受信"},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(logKeyReceived(C.Category, C.Key), C.Text);
}

TEST(ViewerTitle, FromFileVersion) {
  const struct {
    const char *FileVersion;
    bool Pellum;
    unsigned Title;
  } Cases[] = {
      {"4, 5, 0, 1", false, 8082},   {"4, 6, 0, 1", false, 8010},
      {"5, 0, 3, 0", false, 8010},   {"5.0.03.07310", false, 8010},
      {"3, 9, 0, 0", false, 8082},   {"4,5,0", false, 8010},
      {"1, 0, 0, 0", true, 8082},    {"4, 5, 0, 1", true, 8057},
      {nullptr, false, 8010},        {nullptr, true, 8057},
  };
  for (const auto &C : Cases) {
    const auto Version = C.FileVersion ? parseFileVersion(C.FileVersion) : std::nullopt;
    EXPECT_EQ(chooseViewerTitleId(Version, C.Pellum), C.Title)
        << (C.FileVersion ? C.FileVersion : "none") << " " << C.Pellum;
  }
}

} // namespace
