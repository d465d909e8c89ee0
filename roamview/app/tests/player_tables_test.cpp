// The player's shared tables: the 21 registered messages and the fonts of
// a Japanese and of another system.
#include "roamview/app/player_fonts.h"
#include "roamview/app/player_messages.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace roamview {
namespace {

TEST(PlayerTablesTest, TheTwentyOneMessagesAreRegisteredUnderTheirNames) {
  tavisk::kernel::test::TempRoot Root{"roamview-messages"};
  std::set<std::string> Names;
  std::set<UINT> Numbers;
  for (int I = 0; I < PlayerMessageCount; ++I) {
    const UINT Id = PlayerMessageId(PlayerMessage(I));
    // Another program registering the same name gets the same number.
    EXPECT_EQ(Id, RegisterWindowMessage(PlayerMessageNames[I])) << PlayerMessageNames[I];
    // Windows hands out registered messages from 0xC000 upwards and returns 0 on failure, so this
    // also catches a registration that failed.
    EXPECT_GE(Id, 0xC000u);
    Names.insert(PlayerMessageNames[I]);
    Numbers.insert(Id);
  }
  EXPECT_EQ(PlayerMessageCount, 21);
  // A set drops duplicates, so 21 entries in each prove that no two messages share a name or a
  // number. A shared number would make one message arrive as another.
  EXPECT_EQ(Names.size(), 21u);
  EXPECT_EQ(Numbers.size(), 21u);
  EXPECT_STREQ(PlayerMessageNames[MsgCapsuleDropped], "VidmoraVideoCapsuleDropped");
  EXPECT_STREQ(PlayerMessageNames[MsgQueryConnectedServer], "QueryConnectedServer");
}

// Japanese, 0x411, keeps the same height for all three fonts. The other languages double it for
// the large font, from -8 to -16, and give that font a width of 10. A negative height asks for a
// character height instead of a cell height. The 0x809 row shows that the fallback is not tied to
// 0x409.
TEST(PlayerTablesTest, FontsFollowTheSystemLanguage) {
  struct Case {
    LANGID Language;
    const char *Face;
    BYTE CharSet;
    LONG Height, BoldWeight, LargeHeight, LargeWidth;
  } const Cases[] = {
      {0x411, "MS UI Gothic", SHIFTJIS_CHARSET, -12, 900, -12, 0},
      {0x409, "MS Sans Serif", DEFAULT_CHARSET, -8, 900, -16, 10},
      {0x809, "MS Sans Serif", DEFAULT_CHARSET, -8, 900, -16, 10},
  };
  for (const Case &C : Cases) {
    const PlayerFontSpecs S = PlayerFontsFor(C.Language);
    // These attributes must agree in all three fonts; height, weight and width are checked one by
    // one below.
    for (const LOGFONT *F : {&S.Normal, &S.Bold, &S.Large}) {
      EXPECT_STREQ(F->lfFaceName, C.Face) << C.Language;
      EXPECT_EQ(F->lfCharSet, C.CharSet) << C.Language;
      EXPECT_EQ(F->lfOutPrecision, OUT_STROKE_PRECIS);
      EXPECT_EQ(F->lfClipPrecision, CLIP_STROKE_PRECIS);
      EXPECT_EQ(F->lfQuality, DRAFT_QUALITY);
      EXPECT_EQ(F->lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    }
    EXPECT_EQ(S.Normal.lfHeight, C.Height);
    EXPECT_EQ(S.Bold.lfHeight, C.Height);
    EXPECT_EQ(S.Normal.lfWeight, 400);
    EXPECT_EQ(S.Bold.lfWeight, C.BoldWeight);
    EXPECT_EQ(S.Large.lfWeight, 400);
    EXPECT_EQ(S.Large.lfHeight, C.LargeHeight);
    EXPECT_EQ(S.Large.lfWidth, C.LargeWidth);
  }
}

} // namespace
} // namespace roamview
