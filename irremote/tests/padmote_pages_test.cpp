// The remote-mouse video pages' rules: the category list both ways, the
// page's values with its defaults, the apply's refusals and writes, and the
// power-key notices.
#include "irremote/padmote_pages.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace irremote;

constexpr const char *PagesDriverKey = "software\\Corvane Corporation\\Tavisk\\irremote";

class PadmotePages : public ::testing::Test {
protected:
  // setDword opens the key without creating it, so the key has to exist before a test writes a
  // value.
  void SetUp() override {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, PagesDriverKey, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(Key);
  }
  static void setDword(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, PagesDriverKey, 0, KEY_WRITE, &Key), ERROR_SUCCESS);
    RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }
  // Asks only whether the value exists, so no buffer is passed. A missing key counts as a missing
  // value.
  static bool has(const char *Name) {
    HKEY Key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PagesDriverKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return false;
    const bool Found = RegQueryValueExA(Key, Name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(Key);
    return Found;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-padmote-pages"};
};

TEST(PadmoteCategoryList, IndicesAndCategoriesBothWaysWithTheirFallBacks) {
  const struct { int Index, Category; unsigned Notice; } Rows[] = {
      {0, 2, 8022}, {1, 7, 8023}, {2, 11, 8024}, {3, 1209, 8025}, {4, 3257, 8026}, {5, 5305, 8027}};
  for (const auto &R : Rows) {
    EXPECT_EQ(padmoteCategoryOfIndex(R.Index), R.Category);
    EXPECT_EQ(padmoteIndexOfCategory(R.Category), R.Index);
    EXPECT_EQ(padmoteCategoryNotice(R.Category), R.Notice);
  }
  // An unknown category shows as the second entry; an unknown index is 7.
  EXPECT_EQ(padmoteIndexOfCategory(4000), 1);
  // Category 0, which stands for a disabled input in the sheet's pair, falls back to the second
  // entry as well.
  EXPECT_EQ(padmoteIndexOfCategory(0), 1);
  EXPECT_EQ(padmoteCategoryOfIndex(6), 7);
  EXPECT_EQ(padmoteCategoryOfIndex(-1), 7);
  // The notice has no such fallback: an unknown category gives 0, not the 8023 of the second
  // entry.
  EXPECT_EQ(padmoteCategoryNotice(4000), 0u);
}

TEST(PadmoteCategoryList, OnlyPowerKeysGiveANoticeAndTheOwnCategorySaysSo) {
  // Key 21 with category 2 on a page of category 2 gives 8028, while key 46 with category 2 on a
  // page of category 11 gives that category's own 8022. Keys 20 and 48 sit just outside the power
  // keys and give 0, even where the categories match.
  const struct { int Key, KeyCategory, PageCategory; unsigned Notice; } Rows[] = {
      {21, 2, 2, 8028}, {46, 2, 11, 8022}, {47, 1209, 7, 8025}, {21, 4000, 7, 0}, {20, 2, 2, 0}, {48, 2, 11, 0}};
  for (const auto &R : Rows)
    EXPECT_EQ(padmotePowerKeyNotice(R.Key, R.KeyCategory, R.PageCategory), R.Notice) << "key " << R.Key;
}

TEST_F(PadmotePages, APageReadsItsInputsValuesOrItsDefaults) {
  // Pages count from 0 and the registry names from 1, so page 1 reads the PadmoteVideo2 values.
  // The second argument is the caption used when none is stored.
  PadmotePageValues Fresh = readPadmotePage(1, "tuner");
  EXPECT_FALSE(Fresh.Enabled);
  EXPECT_EQ(Fresh.Category, 11);
  EXPECT_EQ(Fresh.Caption, "tuner");
  setDword("PadmoteVideo2Enable", 1);
  setDword("PadmoteVideo2RivacCategory", 3257);
  const PadmotePageValues Second = readPadmotePage(1, "tuner");
  EXPECT_TRUE(Second.Enabled);
  EXPECT_EQ(Second.Category, 3257);
  // Video input 1 keeps its own defaults.
  EXPECT_FALSE(readPadmotePage(0, "tuner").Enabled);
}

TEST_F(PadmotePages, TheApplyRefusesAnEmptyCaptionAndEqualCategoriesOnTheSecondPage) {
  // The pairs hold the categories currently chosen on both pages, apart from the values being
  // applied.
  const int Equal[2] = {1209, 1209};
  const int Differ[2] = {1209, 2};
  PadmotePageValues V{true, 1209, "tape"};
  EXPECT_EQ(applyPadmotePage(1, V, Equal), PadmoteSameCategoryWarning);
  EXPECT_FALSE(has("PadmoteVideo2RivacCategory")) << "nothing written for video input 2";
  V.Caption.clear();
  // The pair differs here, so the empty caption is the only possible reason for the refusal. It
  // comes before any write, as the check after it shows.
  EXPECT_EQ(applyPadmotePage(0, V, Differ), PadmoteEmptyCaptionWarning);
  EXPECT_FALSE(has("PadmoteVideo1Enable"));
  // The first page does not compare; both disabled (0) do not clash.
  V.Caption = "rear deck";
  EXPECT_EQ(applyPadmotePage(0, V, Equal), 0u);
  const int Disabled[2] = {0, 0};
  // The page is off and its pair entry is 0, yet category 2 is still stored, so the choice
  // survives while the input is disabled.
  EXPECT_EQ(applyPadmotePage(1, PadmotePageValues{false, 2, "front"}, Disabled), 0u);
  // The fallback caption differs from the applied ones, so a value that was never written could
  // not pass for a stored one.
  const PadmotePageValues First = readPadmotePage(0, "tuner");
  EXPECT_TRUE(First.Enabled);
  EXPECT_EQ(First.Category, 1209);
  EXPECT_EQ(First.Caption, "rear deck");
  const PadmotePageValues Second = readPadmotePage(1, "tuner");
  EXPECT_FALSE(Second.Enabled);
  EXPECT_EQ(Second.Category, 2);
  EXPECT_EQ(Second.Caption, "front");
}

} // namespace
