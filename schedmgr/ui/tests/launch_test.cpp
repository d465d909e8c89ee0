// The outside programs of the reservation list as they really start: the
// reservation wizard's library bound by name and opened on the dialog, the
// viewer as a program with an argument vector, and a message box when
// either is missing.
#include "schedmgr/app/area_setup.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_dlg.h"
#include "schedmgr/ui/tests/fake_host.h"

#include "lookup/chandb/chandb.h"
#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/testing.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace schedmgr::ui::test {
namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *WizardTitle = "Reservation Wizard";

LRESULT CALLBACK clientProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  return DefWindowProc(Window, Message, W, L);
}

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
  // A channel table as the area set-up writes one.
  void writeChannelTable() {
    const std::string Table = installation().DataFolder + "\\CHANNEL.SDB";
    std::ofstream(hostPath(Table), std::ios::binary)
        << "# version: 2\r\n# Channels of the area\r\n1,3,0,1,4,Cable 4,Cable 4\r\n";
    setString(SuiteKey, "ChannelDB", Table);
  }
  // A reservation stored in the database, as the wizard will read it.
  DWORD storeReservation(const char *Name) {
    WNDCLASS C{};
    C.lpfnWndProc = clientProc;
    C.lpszClassName = "LaunchTestClient";
    RegisterClass(&C);
    HWND Db = CreateWindowEx(0, C.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetProp(Db, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(KavoDBInitialize(Db, 4), 0u);
    DWORD Tape = 0, Id = 0;
    EXPECT_EQ(KavoCreateTape(Db, &Tape, Name, 1, "tests", 0, 1), 0u);
    const KavoDateParts Start{2026, 12, 20, 20, 0, 0, 0}, End{2026, 12, 20, 21, 0, 0, 0};
    // On the table's one channel, as the wizard stores it: the database's
    // ID of cable channel 4 and its caption.
    uint16_t Channel = 0;
    EXPECT_EQ(CHANDB_CHANDBtoKavo(4, 1, &Channel), 0);
    EXPECT_EQ(KavoCreateReserve(Db, &Id, Start, End, Tape, 0, 0, Channel, "Cable 4", 1), 0u);
    KavoDBClose(Db);
    DestroyWindow(Db);
    return Id;
  }
  // The wizard's sheet as the next call opens it: its owner and the caption
  // of the page it starts on; then it is cancelled.
  struct Opened {
    bool Ran = false;
    HWND Owner = nullptr;
    std::string Page;
    int Index = -1;
  };
  void expectWizard(Opened &O) {
    tavisk::user::testing::queueDialogDriver(WizardTitle, [&O](HWND Sheet) {
      O.Ran = true;
      O.Owner = GetWindow(Sheet, GW_OWNER);
      HWND Page = PropSheet_GetCurrentPageHwnd(Sheet);
      O.Index = PropSheet_HwndToIndex(Sheet, Page);
      char Caption[128] = "";
      GetWindowText(Page, Caption, sizeof Caption);
      O.Page = Caption;
      SendMessage(Sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  }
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

TEST_F(LaunchTest, TheWizardIsBoundByNameAndOpensOnTheSelectedReservation) {
  writeChannelTable();
  const DWORD Id = storeReservation("News");
  ASSERT_NE(Id, 0u);
  Host.Reserves = {reservation(Id, 0, 1796137200, "News")};
  HWND Dialog = open();
  select(Dialog, 0);

  // Not installed: the user is told, nothing else happens.
  const std::string Installed = getenv("TAVISK_LIBRARY_PATH");
  const std::string Empty = rootHostPath() + "/no-libraries";
  std::filesystem::create_directory(Empty);
  setenv("TAVISK_LIBRARY_PATH", Empty.c_str(), 1);
  SendMessage(Dialog, WM_COMMAND, ID_RM_CHANGE, 0);
  setenv("TAVISK_LIBRARY_PATH", Installed.c_str(), 1);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, resText(5010));
  EXPECT_TRUE(tavisk::user::testing::takeShownDialogs().empty());

  // The wizard changes the reservation: it opens over the dialog, past the
  // selection page, on the start page of the reservation it was given.
  Opened Wizard;
  expectWizard(Wizard);
  SendMessage(Dialog, WM_COMMAND, ID_RM_CHANGE, 0);
  ASSERT_TRUE(Wizard.Ran);
  EXPECT_EQ(Wizard.Owner, Dialog);
  EXPECT_EQ(Wizard.Index, 2);
  EXPECT_EQ(Wizard.Page, "Start");
  for (const auto &Box : tavisk::kernel::takeShownMessageBoxes())
    ADD_FAILURE() << "a message box showed: " << Box.Text;
}

TEST_F(LaunchTest, ANewReservationWithoutAChannelTableRunsAreaSetupFirst) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "ChannelDB");
  RegCloseKey(Key);
  setString("Software\\Corvane Corporation\\Tavisk\\AreaSetup", "ApplicationName",
            tavisk::kernel::suitePathFromHostPath(AREASETUP_STANDIN));
  HWND Dialog = open();
  Opened Wizard;
  expectWizard(Wizard);
  SendMessage(Dialog, WM_COMMAND, ID_RM_NEW, 0);
  // The area set-up ran to its end (its table is there) before the wizard,
  // which opened in new mode on its start page.
  EXPECT_EQ(ChannelTableExists(), 1);
  ASSERT_TRUE(Wizard.Ran);
  EXPECT_EQ(Wizard.Owner, Dialog);
  EXPECT_EQ(Wizard.Index, 1);
  EXPECT_EQ(Wizard.Page, "Start");
}

TEST_F(LaunchTest, TheViewerGetsPlayAndTheTapeAsItsArguments) {
  Host.Reserves = {reservation(17, 7, 1796137200, "News")};
  HWND Dialog = open();
  select(Dialog, 0);

  // No viewer registered (the set-up registers one): the user is told.
  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "zqrpath");
  RegCloseKey(Key);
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
