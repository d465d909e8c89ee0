// The viewer's machine with TV: a channel table of three antenna channels of
// region 1 whose stations the stand-in card carries, the tuner's input
// selected as the area set-up leaves it, and the helpers that read which
// station the viewer's video window shows and what the viewer traced.
#pragma once

#include "tvdeck/app/tests/deck_machine.h"
#include "tvdeck/settings/viewer_settings.h"
#include "tvdeck/trace/trace_writer.h"

#include "lookup/chandb/chandb.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/channel_plans.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/shown_station.h"
#include "platform/user/render.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvdeck::test {

inline constexpr UINT PaneId = 0xE900;
inline constexpr UINT VideoId = 1001;
inline constexpr UINT ChannelUpCommand = 32775, ChannelDownCommand = 32776;
inline constexpr UINT DigitMessage = 0x47b;
inline constexpr int Commit = 12;
// The channels of the table, antenna channels of region 1.
inline const std::vector<int> TableChannels = {4, 6, 8};

class TvMachine : public DeckMachine {
protected:
  void SetUp() override {
    DeckMachine::SetUp();
    if (HasFatalFailure())
      return;
    std::string Table = "# version: 2\r\n";
    int Button = 1;
    for (int Channel : TableChannels)
      Table += std::to_string(Button++) + ",3,0,0," + std::to_string(Channel) + ",Ch" + std::to_string(Channel) +
               ",Channel " + std::to_string(Channel) + "\r\n";
    writeChannelTable(Table);
    // The remote control of three-digit entry, committing after 1.5 s.
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("RemoCon", "Is3DigitType", "1", ModelFile.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("RemoCon", "3DigitChTimer", "1500", ModelFile.c_str()));
    // What the area set-up leaves: the tuner's input, on the first channel.
    setComponentDword("Input Index", 0);
    setComponentDword("Channel", idOf(TableChannels[0]));
  }

  static void setViewerDword(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                             nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }
  static void setComponentDword(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }

  // The database channel ID of antenna channel Channel.
  static DWORD idOf(int Channel) {
    uint16_t Id = 0;
    EXPECT_EQ(CHANDB_CHANDBtoKavo(uint16_t(Channel), 0, &Id), 0);
    return Id;
  }

  void writeChannelTable(const std::string &Text) {
    const std::string Path = installation().DataFolder + "\\CHANNEL.SDB";
    HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr);
    CloseHandle(File);
  }

  // The station the card carries on antenna channel Channel of region 1; 0
  // where there is none (the picture is black and its strip names 0).
  static int stationOf(int Channel) {
    const std::vector<tavisk::tvcard::Station> Stations = tavisk::tvcard::readStations();
    const tavisk::tvcard::Station *Near =
        tavisk::tvcard::stationNear(Stations, tavisk::tvcard::planFrequency(1, false, Channel));
    return Near ? int(Near->Number) : 0;
  }

  // The station the strip of the video window's picture names; -1 when the
  // window cannot be rendered.
  static int shownStation(HWND Video) {
    const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Video);
    if (!Shot || Shot->Height < 16)
      return -1;
    // The viewer pushes the picture's ragged edges outside the window: the
    // margins of the 525-line interface in region 1, standard layout.
    const tavisk::tvcard::Box Picture{-30, -16, Shot->Width + 14, Shot->Height + 16};
    return int(tavisk::testing::ui::stripIn(*Shot, Picture) >> 16);
  }

  // Waits (bounded) until the picture shows Station.
  static bool showsStation(HWND Video, int Station, int Ms = 10000) {
    return tavisk::testing::pumpUntil(Ms, [&] { return shownStation(Video) == Station; });
  }

  static std::string traceText() {
    HANDLE File = CreateFile(tvdeck::TraceFilePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return {};
    std::string Text(1 << 20, '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }
  static void clearTrace() { DeleteFile(tvdeck::TraceFilePath); }
  // Waits (bounded) until the trace holds Text.
  static bool traced(const std::string &Text, int Ms) {
    return tavisk::testing::pumpUntil(Ms, [&] { return traceText().find(Text) != std::string::npos; });
  }
  // How many tunings the viewer's trace shows.
  static size_t tunings() {
    const std::string Text = traceText();
    size_t Count = 0;
    for (size_t At = Text.find("SetTVChannel("); At != std::string::npos; At = Text.find("SetTVChannel(", At + 1))
      ++Count;
    return Count;
  }

};

} // namespace tvdeck::test
