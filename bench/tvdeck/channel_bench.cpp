// A channel change through the viewer against the capture component's own,
// on the stand-in TV card, in a machine root of its own:
//   tvdeck_channel_bench [CHANGES]
// First the component alone: this process builds the TV graph with its
// preview in a window of its own and times SetTVChannel to the first
// picture of the new station in that window. Then the viewer: tvdeck runs
// on the same machine and the channel-up command is timed to the first
// picture of the next station in its video window. Both wait the same way
// (the window's picture read every millisecond or so). Prints the medians
// and their ratio (target: the viewer at most 1.2 times the component).
#include "capgraph/capgraph.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/channel_plans.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/shown_station.h"
#include "platform/user/render.h"
#include "tools/setup/setup.h"

#include "platform/com/com.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

// A window painted in the colour key (key_window.cpp).
HWND makeKeyWindow(int Width, int Height);
void setKeyColour(HWND Window, COLORREF Colour);

namespace {

using tavisk::testing::pumpUntil;
using Clock = std::chrono::steady_clock;

// Antenna channels of region 1 whose stations the card carries.
const int Channels[] = {4, 6, 8};
constexpr UINT ChannelUpCommand = 32775;
constexpr UINT PaneId = 0xE900, VideoId = 1001;

uint16_t idOf(int Channel) {
  uint16_t Id = 0;
  CHANDB_CHANDBtoKavo(uint16_t(Channel), 0, &Id);
  return Id;
}

int stationOf(int Channel) {
  static const std::vector<tavisk::tvcard::Station> Stations = tavisk::tvcard::readStations();
  const tavisk::tvcard::Station *Near =
      tavisk::tvcard::stationNear(Stations, tavisk::tvcard::planFrequency(1, false, Channel));
  return Near ? int(Near->Number) : 0;
}

// The station the window's picture names by its code strip; -1 without one.
int shownStation(HWND Window) {
  const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  if (!Shot || Shot->Height < 16)
    return -1;
  // The viewer pushes the picture's ragged edges outside the window: the
  // margins of the 525-line interface in region 1, standard layout.
  const tavisk::tvcard::Box Picture{-30, -16, Shot->Width + 14, Shot->Height + 16};
  return int(tavisk::testing::ui::stripIn(*Shot, Picture) >> 16);
}

// Milliseconds from Change() to the first picture of Station; -1 after 10 s.
template <class F> double timeChange(HWND Window, int Station, F Change) {
  const auto Start = Clock::now();
  Change();
  if (!pumpUntil(10000, [&] { return shownStation(Window) == Station; }))
    return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

double median(std::vector<double> V) {
  if (V.empty())
    return -1;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

template <class I> I *query(IUnknown *Object, REFIID Iid) {
  I *Out = nullptr;
  Object->QueryInterface(Iid, reinterpret_cast<void **>(&Out));
  return Out;
}

bool showKey(IQvxlTVTuner *Tuner, HWND Window) {
  COLORKEY Got{};
  setKeyColour(Window, SUCCEEDED(Tuner->GetColorKey(&Got)) ? Got.LowColorValue : COLORREF(0x100010));
  return true;
}

std::vector<double> componentChanges(int Changes) {
  std::vector<double> Times;
  // The same window and picture placement as the viewer's video window.
  HWND Me = makeKeyWindow(612, 448);
  GUID Clsid{};
  ICapgraph *Capgraph = nullptr;
  if (QualtabGetQvxcomGUID(&Clsid) != 0 ||
      FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))))
    return Times;
  IQvxlTVTuner *Tuner = query<IQvxlTVTuner>(Capgraph, IID_IQvxlTVTuner);
  HWND Holder = nullptr;
  if (SUCCEEDED(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER)) &&
      SUCCEEDED(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_VIEWER, &Holder)) &&
      SUCCEEDED(Tuner->StartPreview(Me, -30, -16, 612 + 14, 448 + 16, DWORD(reinterpret_cast<uintptr_t>(Me)))) &&
      SUCCEEDED(Tuner->SetTVChannel(idOf(Channels[0]))) && showKey(Tuner, Me) &&
      pumpUntil(10000, [&] { return shownStation(Me) == stationOf(Channels[0]); })) {
    for (int N = 1; N <= Changes; ++N) {
      const int Channel = Channels[N % 3];
      const double Ms = timeChange(Me, stationOf(Channel), [&] { Tuner->SetTVChannel(idOf(Channel)); });
      if (Ms < 0)
        break;
      Times.push_back(Ms);
    }
    Tuner->StopPreview();
  }
  Tuner->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  Tuner->Release();
  Capgraph->Release();
  DestroyWindow(Me);
  return Times;
}

HWND viewerVideo() {
  HWND Video = nullptr;
  pumpUntil(30000, [&] {
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT))
      if (GetProp(W, "tvdeck"))
        if (HWND View = GetDlgItem(W, PaneId))
          Video = GetDlgItem(View, VideoId);
    return Video != nullptr;
  });
  return Video;
}

std::vector<double> viewerChanges(int Changes, pid_t *Viewer) {
  std::vector<double> Times;
  const std::string Program = std::string(TVDECK_BENCH_BIN_DIR) + "/tvdeck";
  char *Argv[] = {const_cast<char *>(Program.c_str()), nullptr};
  if (posix_spawn(Viewer, Program.c_str(), nullptr, nullptr, Argv, environ) != 0)
    return Times;
  const HWND Video = viewerVideo();
  if (!Video || !pumpUntil(20000, [&] { return shownStation(Video) == stationOf(Channels[0]); }))
    return Times;
  const HWND Frame = GetAncestor(Video, GA_ROOT);
  for (int N = 1; N <= Changes; ++N) {
    const int Channel = Channels[N % 3];
    const double Ms =
        timeChange(Video, stationOf(Channel), [&] { PostMessage(Frame, WM_COMMAND, ChannelUpCommand, 0); });
    if (Ms < 0)
      break;
    Times.push_back(Ms);
  }
  return Times;
}

bool writeChannelTable(const tavisk::setup::Installation &Where) {
  std::string Table = "# version: 2\r\n";
  int Button = 1;
  for (int Channel : Channels)
    Table += std::to_string(Button++) + ",3,0,0," + std::to_string(Channel) + ",Ch" + std::to_string(Channel) +
             ",Channel " + std::to_string(Channel) + "\r\n";
  const std::string Path = Where.DataFolder + "\\CHANNEL.SDB";
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  WriteFile(File, Table.data(), DWORD(Table.size()), &Written, nullptr);
  CloseHandle(File);
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                     nullptr) != ERROR_SUCCESS)
    return false;
  RegSetValueEx(Key, "ChannelDB", 0, REG_SZ, reinterpret_cast<const BYTE *>(Path.c_str()), DWORD(Path.size() + 1));
  RegCloseKey(Key);
  // What the area set-up leaves: the tuner's input on the first channel.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH", 0, nullptr, 0,
                     KEY_ALL_ACCESS, nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD Input = 0, First = idOf(Channels[0]);
  RegSetValueEx(Key, "Input Index", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Input), sizeof Input);
  RegSetValueEx(Key, "Channel", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&First), sizeof First);
  RegCloseKey(Key);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  int Changes = argc > 1 ? std::atoi(argv[1]) : 15;
  if (Changes <= 0)
    Changes = 15;
  setenv("TAVISK_LIBRARY_PATH", TVDECK_BENCH_BIN_DIR, 1);
  setenv("TAVISK_DISPLAY", "none", 1);
  std::string Root = (std::filesystem::temp_directory_path() / "tvdeck-channel-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  const tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  if (!tavisk::setup::setUpMachine(Where, &Error) || !writeChannelTable(Where)) {
    std::printf("machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  TaviskAttachLinkedLibraries();
  CoInitialize(nullptr);
  const std::vector<double> Component = componentChanges(Changes);
  CoFreeUnusedLibraries();
  pid_t Viewer = 0;
  const std::vector<double> ThroughViewer = viewerChanges(Changes, &Viewer);
  if (Viewer > 0) {
    kill(Viewer, SIGKILL);
    int Status = 0;
    waitpid(Viewer, &Status, 0);
  }
  // What the viewer started (none expected) goes with the root.
  CoUninitialize();
  int Status = 0;
  if (int(Component.size()) < Changes || int(ThroughViewer.size()) < Changes) {
    std::printf("benchmark failed: %zu of %d component changes, %zu of %d viewer changes seen\n", Component.size(),
                Changes, ThroughViewer.size(), Changes);
    Status = 1;
  } else {
    const double C = median(Component), V = median(ThroughViewer);
    std::printf("%d channel changes on the stand-in card, command to the first picture of the new station:\n", Changes);
    std::printf("  capture component SetTVChannel  median %7.1f ms (min %.1f, max %.1f)\n", C,
                *std::min_element(Component.begin(), Component.end()),
                *std::max_element(Component.begin(), Component.end()));
    std::printf("  viewer channel-up command       median %7.1f ms (min %.1f, max %.1f)\n", V,
                *std::min_element(ThroughViewer.begin(), ThroughViewer.end()),
                *std::max_element(ThroughViewer.begin(), ThroughViewer.end()));
    std::printf("  viewer / component = %.2f (target <= 1.2)\n", V / C);
  }
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
  return Status;
}
