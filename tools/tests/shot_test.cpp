// tavisk-shot, run as its own program, pictures and describes a window of
// this (another) running program.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/image_compare.h"

#include <string>

namespace {

LRESULT CALLBACK redProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_ERASEBKGND) {
    RECT All;
    GetClientRect(W, &All);
    HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(reinterpret_cast<HDC>(Wp), &All, Red);
    DeleteObject(Red);
    return 1;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

class TaviskShot : public tavisk::testing::TempMachineRoot {
protected:
  // Runs tavisk-shot with Arguments, serving our window meanwhile (it asks
  // us to render it); its exit code.
  DWORD runShot(const std::string &Arguments) {
    std::string Program = tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR "/tavisk-shot");
    std::string CommandLine = "\"" + Program + "\" " + Arguments;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    EXPECT_TRUE(CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &Startup, &Process));
    tavisk::testing::pumpUntil(60000, [&] { return WaitForSingleObject(Process.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD Exit = 999;
    GetExitCodeProcess(Process.hProcess, &Exit);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return Exit;
  }
};

TEST_F(TaviskShot, WritesThePictureOfAnotherProgramsWindow) {
  WNDCLASS Class{};
  Class.lpfnWndProc = redProc;
  Class.lpszClassName = "ShotTarget";
  ASSERT_NE(RegisterClass(&Class), 0);
  HWND W = CreateWindow("ShotTarget", "Shot me", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10, 64,
                        48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(W);
  std::string Png = rootHostPath() + "/shot.png";
  EXPECT_EQ(runShot("--title \"Shot me\" --png \"" + Png + "\""), 0u);
  std::optional<tavisk::ui::Image> Shot = tavisk::testing::ui::loadPng(Png);
  ASSERT_TRUE(Shot);
  EXPECT_EQ(Shot->Width, 64);
  EXPECT_EQ(Shot->Height, 48);
  EXPECT_EQ(Shot->at(0, 0), 0x000000u);   // the border
  EXPECT_EQ(Shot->at(30, 20), 0xFF0000u); // the client area as it erased itself
  // A window that does not exist is an error.
  EXPECT_EQ(runShot("--class NoSuchClass --png \"" + Png + ".2\""), 1u);
  DestroyWindow(W);
}

} // namespace
