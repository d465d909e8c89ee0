// The viewer's frame as a process on a machine with TV: found by its class,
// sized for its layout whatever the platform's borders take, its handle in
// the user's registry while it runs, the video moved out of the way while
// it is minimised, and its placement stored when it closes; its look.
#include "tvdeck/view/tests/tv_machine.h"

#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using tvdeck::test::PaneId;
using tvdeck::test::TvMachine;
using tvdeck::test::VideoId;

// Where the frame publishes its handle: the suite's key immediately
// followed by the application's title.
constexpr const char *FrameHandleKey = "Software\\Corvane Corporation\\TaviskTV Viewer";

class FrameProcess : public TvMachine {
protected:
  static DWORD frameHandleValue() {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, FrameHandleKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return 0xFFFFFFFF;
    DWORD Value = 0xFFFFFFFF, Size = sizeof Value, Type = 0;
    RegQueryValueEx(Key, "ZQR_HWND", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
    RegCloseKey(Key);
    return Value;
  }
  static std::string viewerText(const char *Name) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return {};
    char Text[256] = "";
    DWORD Size = sizeof Text, Type = 0;
    RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
    RegCloseKey(Key);
    return Text;
  }
};

TEST_F(FrameProcess, TheFrameIsFoundByItsClassKeepsItsClientSizeAndClosesStoringItsPlace) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, FrameHandleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(FindWindow("VidmoraVideoRecorderFrame", nullptr), Frame);
  const LONG Style = GetWindowLong(Frame, GWL_STYLE);
  EXPECT_EQ(Style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(Style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(frameHandleValue(), DWORD(reinterpret_cast<uintptr_t>(Frame)));

  // The client area is the view's layout: the video window with 14 pixels
  // on each side, 5 above it and the strips and panel below.
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), VideoId);
  ASSERT_NE(Video, nullptr);
  RECT Client{}, VideoRect{};
  GetClientRect(Frame, &Client);
  GetClientRect(Video, &VideoRect);
  EXPECT_EQ(Client.right, VideoRect.right + 28);
  EXPECT_EQ(Client.bottom, VideoRect.bottom + 79);

  // Minimised, the video is parked; restored, it comes back.
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  SendMessage(Frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessage(Frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  EXPECT_TRUE(traced("★CMainFrame::OnSysCommand(UINT 61472", 5000)) << traceText();
  // A display change and back leaves the frame working.
  SendMessage(Frame, WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
  SendMessage(Frame, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);

  SetWindowPos(Frame, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT Placed{};
  GetWindowRect(Frame, &Placed);
  PostMessage(Frame, WM_CLOSE, 0, 0);
  int Status = -1;
  ASSERT_TRUE(tavisk::testing::pumpUntil(15000, [&] { return ::waitpid(Viewer, &Status, WNOHANG) == Viewer; }))
      << "the frame did not close";
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_EQ(frameHandleValue(), 0u);
  char Want[128];
  std::snprintf(Want, sizeof Want, ":%ld:%ld:%ld:%ld", long(Placed.left), long(Placed.top), long(Placed.right),
                long(Placed.bottom));
  const std::string Stored = viewerText("Window Pos");
  EXPECT_EQ(Stored.size() >= std::string(Want).size() ? Stored.substr(Stored.size() - std::string(Want).size()) : "",
            Want)
      << Stored;
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// The frame with live TV in the standard layout. The moving part of the
// card's picture and the strip's texts are masked.
TEST_F(FrameProcess, TheFrameLooksAsItsGolden) {
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr) << runs(Viewer) << testing::PrintToString(messagesOf(Viewer)) << traceText();
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  tavisk::testing::pumpUntil(1000, [] { return false; });
  const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Frame);
  ASSERT_TRUE(Shot);
  // The view's place in the frame.
  RECT ViewRect{}, FrameRect{};
  GetWindowRect(View, &ViewRect);
  GetWindowRect(Frame, &FrameRect);
  const int X = ViewRect.left - FrameRect.left, Y = ViewRect.top - FrameRect.top;
  const std::vector<RECT> Masks = {{X + 14, Y + 5, Shot->Width, Y + 312}, // the moving picture
                                   {X, Y + 456, Shot->Width, Y + 486}};   // the strip's texts
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_GOLDEN_DIR "/frame_standard.png", {8, 40}, Masks));
}

// The layout commands size the frame for the compact and the standard
// layout: the client area is the layout's frame size less 6 by 44, the
// video window the layout's video size; standard brings the picture back.
TEST_F(FrameProcess, TheLayoutCommandsSizeTheFrameAndTheVideoWindow) {
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  RECT Standard{}, StandardVideo{};
  GetClientRect(Frame, &Standard);
  GetClientRect(Video, &StandardVideo);
  // The clipped border the layout adds (the same in both layouts here).
  const LONG eW = StandardVideo.right - 612, eH = StandardVideo.bottom - 448;

  PostMessage(Frame, WM_COMMAND, 32829, 0);
  // The change has run when the trace says so.
  ASSERT_TRUE(traced("CChildView::ChangeGuiSize(H = " + std::to_string(335 + eH), 10000)) << traceText();
  EXPECT_TRUE(traced("CChildView::ChangeGuiSize(W = " + std::to_string(340 + eW), 1000)) << traceText();
  RECT Client{}, Small{};
  GetClientRect(Frame, &Client);
  EXPECT_EQ(Client.right, 334 + eW);
  EXPECT_EQ(Client.bottom, 335 + eH);
  GetClientRect(Video, &Small);
  EXPECT_EQ(Small.right, 306 + eW);
  EXPECT_EQ(Small.bottom, 224 + eH);
  tavisk::testing::pumpUntil(1000, [] { return false; });
  const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Frame);
  ASSERT_TRUE(Shot);
  RECT ViewRect{}, FrameRect{};
  GetWindowRect(View, &ViewRect);
  GetWindowRect(Frame, &FrameRect);
  const int X = ViewRect.left - FrameRect.left, Y = ViewRect.top - FrameRect.top;
  const std::vector<RECT> Masks = {{X + 14, Y + 5, Shot->Width, Y + 5 + 224 + eH}, // the moving picture
                                   {X, Y + 232 + eH, Shot->Width, Y + 262 + eH}};  // the strip's texts
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_GOLDEN_DIR "/frame_compact.png", {8, 40}, Masks));

  // Compact again changes nothing; standard brings the standard size back.
  PostMessage(Frame, WM_COMMAND, 32830, 0);
  ASSERT_TRUE(traced("CChildView::ChangeGuiSize(H = " + std::to_string(Standard.bottom), 10000)) << traceText();
  GetClientRect(Frame, &Client);
  EXPECT_EQ(Client.right, Standard.right);
  EXPECT_EQ(Client.bottom, Standard.bottom);
  RECT Back{};
  GetClientRect(Video, &Back);
  EXPECT_EQ(Back.right, StandardVideo.right);
  EXPECT_EQ(Back.bottom, StandardVideo.bottom);
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// The volume keys show the volume notice over the picture.
TEST_F(FrameProcess, TheVolumeKeyShowsTheNoticeOverThePicture) {
  start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND View = GetDlgItem(Frame, PaneId);
  const HWND Video = GetDlgItem(View, VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  auto shownNotice = [View, Video]() -> HWND {
    for (HWND W = GetWindow(View, GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
      if (W != Video && IsWindowVisible(W)) {
        RECT R{};
        GetWindowRect(W, &R);
        if (R.right - R.left > 1)
          return W;
      }
    return nullptr;
  };
  EXPECT_EQ(shownNotice(), nullptr);
  PostMessage(Frame, WM_COMMAND, 32827, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return shownNotice() != nullptr; }));
  tavisk::testing::pumpUntil(500, [] { return false; });
  tavisk::ui::renderWindowToPng(Frame, ::testing::TempDir() + "/frame_volume_notice.png");
}

} // namespace
