// The viewer's settings in the registry: the first run's seven values, the
// sound-channel codings of the regions, tracing on and off, and what bad
// stored values give.
#include "tvdeck/settings/audio_modes.h"
#include "tvdeck/settings/viewer_settings.h"
#include "tvdeck/settings/window_pos.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <variant>

namespace {

using namespace tvdeck;

using Stored = std::variant<DWORD, std::string>;

// GoogleTest builds a new fixture object for each test, so each one also gets a new Root. The
// helpers go to the registry directly, which lets a test check what the settings code really
// stored.
class SettingsTest : public ::testing::Test {
protected:
  // Creates the key when it is missing, so merely looking at the values brings an empty key into
  // being. The caller closes the handle.
  HKEY userKey() {
    HKEY Key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, ViewerKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    return Key;
  }
  // Root lets a test write the same path under the machine's hive instead of the user's.
  void setDword(const char *Name, DWORD Value, HKEY Root = HKEY_CURRENT_USER) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(Root, ViewerKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }
  void setString(const char *Name, const std::string &Text) {
    HKEY Key = userKey();
    // The size counts the terminating zero, as REG_SZ data should.
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()), DWORD(Text.size() + 1));
    RegCloseKey(Key);
  }
  // Every value of the per-user key: name -> (type, raw bytes).
  std::map<std::string, std::pair<DWORD, std::string>> values() {
    std::map<std::string, std::pair<DWORD, std::string>> All;
    HKEY Key = userKey();
    for (DWORD I = 0;; ++I) {
      char Name[256];
      DWORD NameSize = sizeof Name, Type = 0;
      BYTE Data[1024];
      DWORD DataSize = sizeof Data;
      // Any error ends the loop, not just the end of the list, so a value with more than 1024
      // bytes of data would cut the result short.
      if (RegEnumValue(Key, I, Name, &NameSize, nullptr, &Type, Data, &DataSize) != ERROR_SUCCESS)
        break;
      // The bytes are kept as stored, so padding and terminators count when two maps are compared.
      All[Name] = {Type, std::string(reinterpret_cast<char *>(Data), DataSize)};
    }
    RegCloseKey(Key);
    return All;
  }
  // The four bytes in the machine's own order, to compare with what the registry returns.
  static std::string dword(DWORD Value) { return std::string(reinterpret_cast<const char *>(&Value), sizeof Value); }
  DWORD storedDword(const char *Name) {
    const auto All = values();
    const auto Found = All.find(Name);
    // Comes back unchanged when the value is missing or is not a REG_DWORD, so neither case can
    // pass for one of the small numbers the tests expect.
    DWORD Value = 0xDEADBEEF;
    if (Found != All.end() && Found->second.first == REG_DWORD)
      std::memcpy(&Value, Found->second.second.data(), sizeof Value);
    return Value;
  }

  tavisk::kernel::test::TempRoot Root{"tvdeck-settings"};
};

TEST_F(SettingsTest, TheFirstRunWritesExactlyTheSevenDefaults) {
  ViewerSettings Read;
  // Both fields start with values the read must replace; otherwise a field left untouched could
  // pass as a default.
  Read.TVAudioMode = 0;
  Read.TraceEnabled = true;
  readSettings(Read, 81);
  const auto All = values();
  // The stored placement is expected as a full 256 bytes, the text followed by zeros, and not cut
  // to the length of the text.
  std::string WindowPos(256, '\0');
  std::memcpy(WindowPos.data(), DefaultWindowPos, std::strlen(DefaultWindowPos));
  const std::map<std::string, std::pair<DWORD, std::string>> Want = {
      {"Audio TV", {REG_DWORD, dword(1)}},         {"Audio Capsule", {REG_DWORD, dword(1)}},
      {"Deck Information", {REG_DWORD, dword(0)}}, {"Tape ID", {REG_DWORD, dword(1)}},
      {"Mouse Wheel", {REG_DWORD, dword(1)}},      {"Window Pos", {REG_SZ, WindowPos}},
      {"Last Play OffSet", {REG_DWORD, dword(0)}},
  };
  // Comparing whole maps also fails on an eighth value or a wrong type, not only on a wrong
  // number.
  EXPECT_EQ(All, Want);
  EXPECT_EQ(Read.TVAudioMode, 18u);
  EXPECT_EQ(Read.CapsuleAudioMode, 18u);
  EXPECT_FALSE(Read.PlaybackDeck);
  EXPECT_EQ(Read.LastTapeID, 1u);
  EXPECT_EQ(Read.MouseWheel, 1u);
  EXPECT_EQ(Read.WindowPos, "0:1:-1:-1:-1:-1:149:166:795:747");
  EXPECT_FALSE(Read.TraceEnabled);
  EXPECT_EQ(Read.TraceFilePath, "");
}

// Regions 81 and 1 store the language choice only; others mono and stereo too.
TEST_F(SettingsTest, TheSoundChannelCodingsOfTheRegions) {
  // The rows include numbers outside each coding: in region 81 a stored 4 or 0 falls back to
  // language A (18), in region 44 a stored 5 or 0 to mono (1).
  struct Case {
    int Region;
    DWORD Stored;
    DWORD Mode;
  } Reads[] = {
      {81, 1, 18}, {81, 2, 34}, {81, 3, 66}, {81, 4, 18}, {81, 0, 18},
      {1, 1, 18},  {1, 2, 34},  {1, 3, 66},  {1, 4, 18},
      {44, 1, 1},  {44, 2, 2},  {44, 3, 18}, {44, 4, 34}, {44, 5, 1}, {44, 0, 1},
  };
  for (const Case &C : Reads)
    EXPECT_EQ(audioModeFromStored(C.Stored, C.Region), C.Mode) << C.Region << " reads " << C.Stored;
  // Modes the region has no number for are stored as 1: stereo (2) in region 81, language C (66)
  // in region 44.
  struct Write {
    int Region;
    DWORD Mode;
    DWORD Stored;
  } Writes[] = {
      {81, 18, 1}, {81, 34, 2}, {81, 66, 3}, {81, 2, 1}, {81, 1, 1},
      {1, 18, 1},  {1, 34, 2},  {1, 66, 3},
      {44, 1, 1},  {44, 2, 2},  {44, 18, 3}, {44, 34, 4}, {44, 66, 1},
  };
  for (const Write &W : Writes)
    EXPECT_EQ(storedFromAudioMode(W.Mode, W.Region), W.Stored) << W.Region << " stores " << W.Mode;
}

// Through the registry: what one run writes the next reads back.
TEST_F(SettingsTest, TheAudioModesGoThroughTheRegistryByRegion) {
  ViewerSettings First;
  // The first read creates the key and its defaults. Writing settings back needs that key to be
  // there.
  readSettings(First, 81);
  struct Case {
    int Region;
    DWORD Tv, Capsule;
    DWORD StoredTv, StoredCapsule;
  } Cases[] = {{81, 34, 66, 2, 3}, {1, 18, 34, 1, 2}, {44, 2, 34, 2, 4}, {44, 1, 18, 1, 3}};
  // The two modes differ in each row, so swapping the TV and the capsule value would show up.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Region);
    ViewerSettings Out;
    readSettings(Out, C.Region);
    Out.TVAudioMode = C.Tv;
    Out.CapsuleAudioMode = C.Capsule;
    writeSettings(Out, C.Region);
    EXPECT_EQ(storedDword("Audio TV"), C.StoredTv);
    EXPECT_EQ(storedDword("Audio Capsule"), C.StoredCapsule);
    ViewerSettings Back;
    readSettings(Back, C.Region);
    EXPECT_EQ(Back.TVAudioMode, C.Tv);
    EXPECT_EQ(Back.CapsuleAudioMode, C.Capsule);
  }
  // A stored 4: language A in region 81, language B in region 44.
  setDword("Audio TV", 4);
  // Both read the same stored number; only the region passed in makes the results differ.
  ViewerSettings Japan, Britain;
  readSettings(Japan, 81);
  readSettings(Britain, 44);
  EXPECT_EQ(Japan.TVAudioMode, 18u);
  EXPECT_EQ(Britain.TVAudioMode, 34u);
}

TEST_F(SettingsTest, TracingIsOnExactlyWhenTraceEnableExistsAndIs0) {
  // Three states are tried in turn: the value missing, 1, and 0. Only 0 turns tracing on, the
  // reverse of what the value's name suggests.
  ViewerSettings S;
  readSettings(S, 81);
  EXPECT_FALSE(S.TraceEnabled);
  setDword("Trace Enable", 1);
  readSettings(S, 81);
  EXPECT_FALSE(S.TraceEnabled);
  setDword("Trace Enable", 0);
  setString("TRACE FILE PATH", "C:\\trace.txt");
  readSettings(S, 81);
  EXPECT_TRUE(S.TraceEnabled);
  EXPECT_EQ(S.TraceFilePath, "C:\\trace.txt");
  setString("Trace Enable", "0");
  readSettings(S, 81);
  EXPECT_FALSE(S.TraceEnabled) << "a text is not the number 0";
}

// Values of another type than their own read as their first-use defaults.
TEST_F(SettingsTest, ValuesOfTheWrongTypeReadAsDefaults) {
  ViewerSettings S;
  // Creates the key with good defaults first, so that each value is then replaced by one of the
  // wrong type.
  readSettings(S, 44);
  setString("Audio TV", "2");
  setString("Deck Information", "1");
  setString("Tape ID", "77");
  setString("Mouse Wheel", "0");
  setDword("Window Pos", 12);
  HKEY Key = userKey();
  // Two bytes of binary data are wrong in type and also shorter than the DWORD the reader wants.
  const BYTE Short[2] = {5, 0};
  RegSetValueEx(Key, "Audio Capsule", 0, REG_BINARY, Short, sizeof Short);
  RegCloseKey(Key);
  // A fresh object with odd values in two fields shows that the read assigns the defaults itself
  // and does not just leave the fields alone.
  S = ViewerSettings{};
  S.LastTapeID = 99;
  S.WindowPos = "x";
  readSettings(S, 44);
  EXPECT_EQ(S.TVAudioMode, 1u);
  EXPECT_EQ(S.CapsuleAudioMode, 1u);
  EXPECT_FALSE(S.PlaybackDeck);
  EXPECT_EQ(S.LastTapeID, 1u);
  EXPECT_EQ(S.MouseWheel, 1u);
  EXPECT_EQ(S.WindowPos, DefaultWindowPos);
}

// A removed key must not come back through a late write. The final check opens the key with a
// helper that creates it, so it proves that no values were written, not that the key is absent.
TEST_F(SettingsTest, WritingBackAfterTheKeyWasRemovedWritesNothing) {
  ViewerSettings S;
  readSettings(S, 81);
  ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ViewerKeyPath), ERROR_SUCCESS);
  S.LastTapeID = 42;
  writeSettings(S, 81);
  EXPECT_TRUE(values().empty());
}

TEST_F(SettingsTest, TheLastPlayOffsetIsWrittenOnlyIntoAnExistingKey) {
  // There is no key yet, so this write is dropped and the offset reads as 0.
  writeLastPlayOffset(3000);
  EXPECT_EQ(readLastPlayOffset(), 0u);
  ViewerSettings S;
  readSettings(S, 81);
  writeLastPlayOffset(3000);
  EXPECT_EQ(readLastPlayOffset(), 3000u);
  // The offset lasts only until the settings are next written, so it has to be saved after them to
  // survive.
  writeSettings(S, 81);
  EXPECT_EQ(readLastPlayOffset(), 0u) << "writing the settings back resets it";
  EXPECT_EQ(readDisplayOffset(), 0u);
  setDword("Display OffSet", 7);
  EXPECT_EQ(readDisplayOffset(), 7u);
}

// A missing value counts as no, the same as 1. The value is read from the machine's hive, which is
// why the helper is given another root.
TEST_F(SettingsTest, TheAspectCanChangeOnlyWhenTheMachineValueIs0) {
  TraceWriter Trace;
  EXPECT_FALSE(canChangeAspect(Trace));
  setDword("CanChangeAspect", 1, HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(canChangeAspect(Trace));
  setDword("CanChangeAspect", 0, HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(canChangeAspect(Trace));
}

TEST(WindowPos, ACorruptTextGivesTheDefaultPlacement) {
  // Formatting the parsed default must give back the same text, which ties the parser and the
  // formatter to one field order: flags, show command, minimised x and y, maximised x and y, then
  // left, top, right and bottom.
  const WINDOWPLACEMENT Default = windowPosOrDefault(DefaultWindowPos);
  EXPECT_EQ(formatWindowPos(Default), DefaultWindowPos);
  EXPECT_EQ(Default.showCmd, 1u);
  EXPECT_EQ(Default.rcNormalPosition.left, 149);
  EXPECT_EQ(Default.rcNormalPosition.bottom, 747);

  const WINDOWPLACEMENT Moved = windowPosOrDefault("0:1:-1:-1:-1:-1:10:20:656:591");
  EXPECT_EQ(Moved.rcNormalPosition.left, 10);
  EXPECT_EQ(Moved.rcNormalPosition.top, 20);

  // Besides wrong counts and stray characters, the list has a right edge left of the left one (795
  // to 149), a bottom above the top (747 to 166), a number too large for an integer, an empty
  // field and the show command 42. One bad field rejects the whole text.
  for (const char *Corrupt : {"", "garbage", "0:1:-1:-1", "0:1:-1:-1:-1:-1:149:166:795:747:5",
                              "0:1:-1:-1:-1:-1:795:166:149:747", "0:1:-1:-1:-1:-1:149:747:795:166",
                              "0:1:-1:-1:-1:-1:149:166:99999999999999999999:747", "0:1:-1:-1:-1:-1:149:166:795:747x",
                              "0::-1:-1:-1:-1:149:166:795:747", "0:42:-1:-1:-1:-1:149:166:795:747",
                              "0:1:-1:-1:-1:-1:149:166:795:"}) {
    EXPECT_FALSE(parseWindowPos(Corrupt).has_value()) << Corrupt;
    EXPECT_EQ(formatWindowPos(windowPosOrDefault(Corrupt)), DefaultWindowPos) << Corrupt;
  }
}

// The frame keeps the stored corner, flags and positions, takes the start's
// show command and its own size; anything but ten numbers in range leaves
// the frame to the system.
TEST(WindowPos, TheFrameTakesTheStoredCornerAndItsOwnSize) {
  // Normal is the stored corner plus the 650 x 575 size passed in: corner 10, 20 gives right 660
  // and bottom 595. The refused rows show that a trailing space, a hexadecimal number, 99999 and
  // negative flags are all out.
  struct Case {
    const char *Text;
    bool Read;
    RECT Normal;
  } Cases[] = {
      {"0:1:-1:-1:-1:-1:149:166:795:747", true, {149, 166, 149 + 650, 166 + 575}},
      // A stored right and bottom, even upside down or absurd, are not used.
      {"2:3:5:6:7:8:10:20:0:0", true, {10, 20, 660, 595}},
      {"0:1:-1:-1:-1:-1:-30:-40:-100:-100", true, {-30, -40, 620, 535}},
      {"", false, {}},
      {"0:1:-1:-1:-1:-1:795:166:149", false, {}},     // nine numbers
      {"0:1:-1:-1:-1:-1:149:166:795:747:1", false, {}}, // eleven
      {"0:1:-1:-1:-1:-1:149:166:795:", false, {}},
      {"0:1:-1:-1:-1:-1:149:166:795:747 ", false, {}},
      {"0:1:-1:-1:-1:-1:0x10:166:795:747", false, {}},
      {"0:1:-1:-1:-1:-1:99999:166:795:747", false, {}},
      {"0:1:-1:-1:-1:-1:149:99999999999999999999999:795:747", false, {}},
      {"-1:1:-1:-1:-1:-1:149:166:795:747", false, {}},
      {"\x01\x02garbage", false, {}},
  };
  for (const Case &C : Cases) {
    // The show command differs from the stored 1 and 3, so a result that kept the stored one would
    // fail.
    const std::optional<WINDOWPLACEMENT> P = frameWindowPos(C.Text, SW_SHOWMINIMIZED, 650, 575);
    // Stops the test if reading and refusal are mixed up; past this point an empty result can only
    // be a row that expects one.
    ASSERT_EQ(P.has_value(), C.Read) << C.Text;
    if (!P)
      continue;
    EXPECT_EQ(P->length, sizeof(WINDOWPLACEMENT));
    EXPECT_EQ(P->showCmd, UINT(SW_SHOWMINIMIZED)) << C.Text;
    EXPECT_EQ(P->rcNormalPosition.left, C.Normal.left) << C.Text;
    EXPECT_EQ(P->rcNormalPosition.top, C.Normal.top) << C.Text;
    EXPECT_EQ(P->rcNormalPosition.right, C.Normal.right) << C.Text;
    EXPECT_EQ(P->rcNormalPosition.bottom, C.Normal.bottom) << C.Text;
  }
  // The fields before the corner must pass through unchanged. Each of them has a different number,
  // so two that changed places would be noticed.
  const std::optional<WINDOWPLACEMENT> Kept = frameWindowPos("2:3:5:6:7:8:10:20:0:0", SW_SHOW, 1, 1);
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Kept->flags, 2u);
  EXPECT_EQ(Kept->ptMinPosition.x, 5);
  EXPECT_EQ(Kept->ptMinPosition.y, 6);
  EXPECT_EQ(Kept->ptMaxPosition.x, 7);
  EXPECT_EQ(Kept->ptMaxPosition.y, 8);
}

} // namespace
