// The sound and quality rules: the cycle of each region family, the volume
// step's bounds, the quality grades, and the shape the model gives the
// viewer's own menu (loaded from its resource library).
#include "tvdeck/view/sound_quality_rules.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tvdeck;

TEST(SoundRules, EachFamilyCyclesThroughItsSlotsInOrder) {
  for (const bool LanguageOnly : {true, false}) {
    SCOPED_TRACE(LanguageOnly ? "regions 81 and 1" : "other regions");
    const SoundSlots Slots = soundSlotsOf(LanguageOnly);
    const size_t Count = LanguageOnly ? 3 : 4;
    for (size_t Slot = 0; Slot < 4; ++Slot) {
      EXPECT_EQ(Slots.Mode[Slot] != 0, Slot < Count) << Slot;
      EXPECT_EQ(Slots.Caption[Slot] != 0, Slot < Count) << Slot;
    }
    // The cycle visits the slots in menu order and comes back.
    for (size_t Slot = 0; Slot < Count; ++Slot)
      EXPECT_EQ(nextSoundMode(Slots.Mode[Slot], LanguageOnly), Slots.Mode[(Slot + 1) % Count]) << Slot;
  }
  // A mode outside the family: the bilingual family keeps it, the other
  // starts again at mono.
  EXPECT_EQ(nextSoundMode(SoundMono, true), SoundMono);
  EXPECT_EQ(nextSoundMode(SoundMainSub, false), SoundMono);
}

TEST(SoundRules, VolumeStepsStayWithinTheScale) {
  struct Case {
    DWORD From;
    bool Up;
    double Rate;
    int Presses;
    DWORD To;
  } Cases[] = {
      {1, true, 0.1, 10, 32761},  {1, true, 0.1, 11, 32766}, {32766, false, 0.1, 10, 1},
      {16000, true, 0.05, 1, 17638}, {16000, false, 0.05, 1, 14361}, {32767, true, 0.05, 1, 32766},
      {0, false, 0.05, 1, 1},     {1000, false, 0.05, 1, 1},
  };
  for (const Case &C : Cases) {
    DWORD Volume = C.From;
    for (int Press = 0; Press < C.Presses; ++Press)
      Volume = stepVolume(Volume, C.Up, C.Rate);
    EXPECT_EQ(Volume, C.To) << C.From << (C.Up ? " up " : " down ") << C.Rate << " x" << C.Presses;
  }
}

TEST(QualityRules, GradeTexts) {
  for (int Quality : {0, 19, 21, 23, 26, 29})
    EXPECT_EQ(qualityGradeText(Quality), 63532u) << Quality;
  for (int Quality : {1, 15, 17, 20, 22, 24, 27})
    EXPECT_EQ(qualityGradeText(Quality), 63531u) << Quality;
  for (int Quality : {2, 18, 25, 28})
    EXPECT_EQ(qualityGradeText(Quality), 63530u) << Quality;
  for (int Quality : {3, 16, 30, -1})
    EXPECT_EQ(qualityGradeText(Quality), 0u) << Quality;
}

// The viewer's menu bar as its resource library holds it.
class ViewerMenu : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary((std::string("Z:") + TAVISK_BIN_DIR + "/tvdeckres.dll").c_str());
    ASSERT_NE(Resources, nullptr);
    Bar = LoadMenu(Resources, MAKEINTRESOURCE(128));
    ASSERT_NE(Bar, nullptr);
  }
  void TearDown() override {
    if (Bar)
      DestroyMenu(Bar);
    if (Resources)
      FreeLibrary(Resources);
  }
  std::vector<UINT> ids(HMENU Menu) const {
    std::vector<UINT> Ids;
    for (int Position = 0; Position < GetMenuItemCount(Menu); ++Position)
      Ids.push_back(GetSubMenu(Menu, Position) ? UINT(-1) : GetMenuItemID(Menu, Position));
    return Ids;
  }
  HMODULE Resources = nullptr;
  HMENU Bar = nullptr;
};

constexpr UINT Sub = UINT(-1); // a submenu

TEST_F(ViewerMenu, TheSoundSubmenuKeepsTheFamilysSlots) {
  const HMENU Sound = GetSubMenu(settingsMenuOf(Bar), SoundSubmenuPos);
  ASSERT_NE(Sound, nullptr);
  EXPECT_EQ(ids(Sound), (std::vector<UINT>{32798, 32794, 32795, 32777}));
  ASSERT_TRUE(shapeSoundMenu(Bar, false));
  EXPECT_EQ(GetMenuItemCount(Sound), 4);
  ASSERT_TRUE(shapeSoundMenu(Bar, true));
  EXPECT_EQ(ids(Sound), (std::vector<UINT>{32798, 32794, 32795}));
  EXPECT_FALSE(shapeSoundMenu(nullptr, true));
}

TEST_F(ViewerMenu, TheQualitySubmenuFollowsTheModelsQualities) {
  const HMENU Settings = settingsMenuOf(Bar);
  ASSERT_NE(Settings, nullptr);
  const std::vector<UINT> Before = ids(Settings);
  ASSERT_EQ(Before, (std::vector<UINT>{32790, 32791, 0, Sub, 0, Sub, 0, 32833}));
  struct Case {
    const char *Name;
    int Available;
    std::array<QualitySlot, 3> Slots;
    std::vector<UINT> SettingsAfter;
    std::vector<UINT> QualityAfter; // empty: the submenu is gone
  } Cases[] = {
      {"three", 3, {{{18, "HQ"}, {17, "SP"}, {19, "LP"}}}, Before, {32920, 32921, 32922}},
      {"two", 2, {{{18, "HQ"}, {17, "SP"}, {}}}, Before, {32920, 32921}},
      {"a caption missing", 3, {{{18, "HQ"}, {17, ""}, {19, "LP"}}}, Before, {32920, 32922}},
      // With one quality the submenu and the separator after it go; the
      // slot still holds the quality.
      {"one", 1, {{{17, "SP"}, {}, {}}}, {32790, 32791, 0, Sub, 0, 32833}, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    const HMENU Fresh = LoadMenu(Resources, MAKEINTRESOURCE(128));
    ASSERT_NE(Fresh, nullptr);
    ASSERT_TRUE(shapeQualityMenu(Fresh, C.Available, C.Slots));
    const HMENU After = settingsMenuOf(Fresh);
    EXPECT_EQ(ids(After), C.SettingsAfter);
    if (!C.QualityAfter.empty()) {
      EXPECT_EQ(ids(GetSubMenu(After, QualitySubmenuPos)), C.QualityAfter);
    }
    // The sound submenu is untouched.
    EXPECT_EQ(ids(GetSubMenu(After, SoundSubmenuPos)).size(), 4u);
    DestroyMenu(Fresh);
  }
}

} // namespace
