// The outside programs of the reservation list as they really start: the
// wizard's library bound by name, the viewer as a program with an argument
// vector, and a message box when either is missing.
#include "schedmgr/app/area_setup.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_dlg.h"
#include "schedmgr/ui/tests/fake_host.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace schedmgr::ui::test {
namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// The real starts of RostrelHost, the rest of the stand-in kept.
class LaunchingHost : public FakeHost {
public:
  int startWizard(HWND Dialog, const char *Mode, const char *Arg) override {
    return RostrelHost::startWizard(Dialog, Mode, Arg);
  }
  bool startViewer(HWND Dialog, DWORD TapeID) override { return RostrelHost::startViewer(Dialog, TapeID); }
  void ensureChannelTable() override { RostrelHost::ensureChannelTable(); }
};

class LaunchTest : public DialogTest {
protected:
  void setString(const char *SubKey, const char *Name, const std::string &Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
    RegCloseKey(Key);
  }
  void setZqrPath(const std::string &Path) { setString(SuiteKey, "ZqrPath", Path); }
  std::string hostPath(const std::string &SuitePath) {
    return tavisk::kernel::hostPathFromSuitePath(SuitePath).value_or("");
  }
  // Waits (real time, bounded) for a file a started program writes.
  static std::string waitForFile(const std::string &Path) {
    for (int I = 0; I < 200 && !std::filesystem::exists(Path); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream In(Path);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  HWND open() {
    Host.MainDialog = CreateMainDialog(Host);
    return MainDialogWindow(Host.MainDialog);
  }
  void TearDown() override {
    if (Host.MainDialog)
      DestroyMainDialog(Host.MainDialog);
    DialogTest::TearDown();
  }
  void select(HWND Dialog, int Item) {
    LVITEM It{};
    It.stateMask = It.state = LVIS_SELECTED;
    SendDlgItemMessage(Dialog, 1003, LVM_SETITEMSTATE, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
  }

  LaunchingHost Host;
};

TEST_F(LaunchTest, TheWizardIsBoundByNameAndGetsTheDialogModeAndReservation) {
  const std::string Log = rootHostPath() + "/wizard.log";
  setenv("SCHEDWIZ_STANDIN_LOG", Log.c_str(), 1);
  Host.Reserves = {reservation(17, 0, 1796137200, "News")};
  HWND Dialog = open();
  select(Dialog, 0);

  // Not installed: the user is told, nothing else happens.
  SendMessage(Dialog, WM_COMMAND, ID_RM_CHANGE, 0);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, resText(5010));
  EXPECT_FALSE(std::filesystem::exists(Log));

  setenv("TAVISK_LIBRARY_PATH", SCHEDWIZ_STANDIN_DIR, 1);
  SendMessage(Dialog, WM_COMMAND, ID_RM_CHANGE, 0);
  unsetenv("TAVISK_LIBRARY_PATH");
  std::ifstream In(Log);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, std::to_string(uintptr_t(Dialog)) + " C 17");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(LaunchTest, ANewReservationWithoutAChannelTableRunsAreaSetupFirst) {
  const std::string Log = rootHostPath() + "/wizard.log";
  setenv("SCHEDWIZ_STANDIN_LOG", Log.c_str(), 1);
  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "ChannelDB");
  RegCloseKey(Key);
  setString("Software\\Corvane Corporation\\Tavisk\\AreaSetup", "ApplicationName",
            tavisk::kernel::suitePathFromHostPath(AREASETUP_STANDIN));
  HWND Dialog = open();
  setenv("TAVISK_LIBRARY_PATH", SCHEDWIZ_STANDIN_DIR, 1);
  SendMessage(Dialog, WM_COMMAND, ID_RM_NEW, 0);
  unsetenv("TAVISK_LIBRARY_PATH");
  // The area set-up ran to its end (its table is there) before the wizard.
  EXPECT_EQ(ChannelTableExists(), 1);
  std::ifstream In(Log);
  std::string Line;
  std::getline(In, Line);
  EXPECT_EQ(Line, std::to_string(uintptr_t(Dialog)) + " N (null)");
}

TEST_F(LaunchTest, TheViewerGetsPlayAndTheTapeAsItsArguments) {
  Host.Reserves = {reservation(17, 7, 1796137200, "News")};
  HWND Dialog = open();
  select(Dialog, 0);

  // No viewer registered: the user is told.
  SendMessage(Dialog, WM_COMMAND, ID_RM_PLAY, 0);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, resText(5011));

  // A viewer in a folder with blanks, writing its arguments one a line.
  ASSERT_TRUE(CreateDirectory("C:\\Zqr Viewer", nullptr));
  const std::string Viewer = "C:\\Zqr Viewer\\zqr viewer";
  const std::string Out = hostPath("C:\\Zqr Viewer") + "/arguments";
  {
    std::ofstream Script(hostPath(Viewer));
    Script << "#!/bin/sh\nfor A in \"$@\"; do printf '%s\\n' \"$A\" >> '" << Out << ".part'; done\nmv '" << Out
           << ".part' '" << Out << "'\n";
  }
  std::filesystem::permissions(hostPath(Viewer), std::filesystem::perms::owner_all);
  setZqrPath(Viewer);
  SendMessage(Dialog, WM_COMMAND, ID_RM_PLAY, 0);
  EXPECT_EQ(waitForFile(Out), "play\n" + std::to_string(Host.Reserves[0].TapeID) + "\n");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // A path that only begins like the program names nothing: no other
  // program starts, the user is told.
  setZqrPath("C:\\Zqr");
  SendMessage(Dialog, WM_COMMAND, ID_RM_PLAY, 0);
  Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, resText(5011));
}

} // namespace
} // namespace schedmgr::ui::test
