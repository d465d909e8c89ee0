// The real program on a fresh machine, started directly and by the channel
// database when no channel table exists, with nobody there to answer.
#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"

#include "common/session_ticket.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/comctl/property_sheet.h"
#include "platform/user/user.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/input.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>

namespace {

using tavisk::testing::Library;

class AreaSetupProgram : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ::unsetenv("TAVISK_UI");
    Program = areatables::readRegString(areatables::AreaSetupKey, "ApplicationName", MAX_PATH).value_or("");
    ASSERT_FALSE(Program.empty()) << "set-up did not register the program";
  }
  void TearDown() override {
    // A dialog a failed test left open would keep the database waiting.
    // Cancel is disabled during a first set-up; the command itself still
    // ends the dialog.
    if (HWND Left = FindWindow("#32770", "TV Area"))
      PostMessage(Left, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    for (HWND Left = nullptr; (Left = FindWindowEx(nullptr, Left, "#32770", "TV Area Set-up"));)
      PostMessage(Left, WM_CLOSE, 0, 0);
    // A program that cannot be left any other way is ended.
    if (Pending.valid() && Pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      for (HWND Left = nullptr; (Left = FindWindowEx(nullptr, Left, "#32770", "TV Area Set-up"));) {
        DWORD Owner = 0;
        GetWindowThreadProcessId(Left, &Owner);
        if (Owner)
          ::kill(pid_t(Owner), SIGKILL);
      }
    if (Pending.valid())
      Pending.wait();
    Chandb.reset();
    Qualtab.reset();
    ::unsetenv("TAVISK_UI");
    TempMachineRoot::TearDown();
  }
  void load() {
    Qualtab = std::make_unique<Library>("qualtab.dll");
    Chandb = std::make_unique<Library>("chandb.dll");
    ASSERT_TRUE(Chandb->loaded()) << Chandb->loadError();
  }
  // Opens the channel table on a thread of its own (the database waits for
  // the program it starts): the result and, on success, the channel count.
  // The future is the fixture's, so a test that fails while the program
  // waits still reaches TearDown, which ends the program, before it is let go.
  std::future<std::pair<ChandbResult, int>> &openInBackground() {
    auto Open = TAVISK_EXPORT_OF(*Chandb, CHANDB_Open);
    auto Size = TAVISK_EXPORT_OF(*Chandb, CHANDB_GetChannelSize);
    auto Close = TAVISK_EXPORT_OF(*Chandb, CHANDB_Close);
    Pending = std::async(std::launch::async, [=] {
      ChandbHandle H = nullptr;
      ChandbResult R = Open(&H);
      int Count = -1;
      if (R == 0) {
        Size(H, &Count);
        Close(H);
      }
      return std::make_pair(R, Count);
    });
    return Pending;
  }

  // Runs the program to its end (bounded) with its message boxes, written
  // to its standard error without anyone to answer, kept: their texts.
  std::vector<std::string> runNotingMessages() {
    const std::string Messages = rootHostPath() + "/areasetup-messages.txt";
    const auto Host = tavisk::kernel::hostPathFromSuitePath(Program);
    EXPECT_TRUE(Host.has_value()) << Program;
    if (!Host)
      return {};
    // The shell hands its process over to the program (exec).
    std::string Line = "sh -c \"exec '" + *Host + "' 2>>'" + Messages + "'\"";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    EXPECT_TRUE(CreateProcess("Z:/bin/sh", Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P));
    if (!P.hProcess)
      return {};
    CloseHandle(P.hThread);
    const DWORD Waited = WaitForSingleObject(P.hProcess, 30000);
    if (Waited != WAIT_OBJECT_0)
      TerminateProcess(P.hProcess, 1);
    CloseHandle(P.hProcess);
    EXPECT_EQ(Waited, WAIT_OBJECT_0) << "the program did not end";
    std::vector<std::string> Texts;
    std::ifstream In(Messages);
    const std::string Mark = "[message box] ";
    for (std::string Text; std::getline(In, Text);)
      if (Text.rfind(Mark, 0) == 0)
        Texts.push_back(Text.substr(Mark.size()));
    return Texts;
  }
  // String Id of the suite's resource library, which the program shows.
  static std::string suiteText(UINT Id) {
    const std::string Path =
        areatables::readRegString(areatables::SuiteKey, "RESOURCEPATH", MAX_PATH).value_or("");
    HMODULE Resources = LoadLibrary(Path.c_str());
    char Text[512] = "";
    if (Resources) {
      LoadString(Resources, Id, Text, sizeof Text);
      FreeLibrary(Resources);
    }
    return Text;
  }
  static bool saysText(const std::string &Shown, UINT Id) {
    const std::string Text = suiteText(Id);
    return !Text.empty() && Shown.find(Text) != std::string::npos;
  }

  // The scan wizard's sheet: the program's start-up window carries its
  // caption too, and shows first; the sheet is the one with the wizard's
  // buttons. Null when it did not show within 30 s.
  static HWND waitForSheet() {
    for (int Tries = 0; Tries < 600; ++Tries, Sleep(50))
      for (HWND W = nullptr; (W = FindWindowEx(nullptr, W, "#32770", "TV Area Set-up"));)
        if (GetDlgItem(W, ID_WIZNEXT))
          return W;
    return nullptr;
  }
  static std::string text(HWND Window) {
    char Text[128] = "";
    GetWindowText(Window, Text, sizeof Text);
    return Text;
  }
  static bool waitForText(HWND Sheet, int Id, const std::string &Want) {
    for (int Tries = 0; Tries < 600; ++Tries, Sleep(50))
      if (text(GetDlgItem(Sheet, Id)) == Want)
        return true;
    return false;
  }
  static void click(HWND Sheet, int Id) {
    PostMessage(Sheet, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Sheet, Id)));
  }
  static constexpr int ExtraButton = 4150;

  std::string Program;
  std::future<std::pair<ChandbResult, int>> Pending;
  std::unique_ptr<Library> Qualtab;
  std::unique_ptr<Library> Chandb;
};



TEST_F(AreaSetupProgram, WithNobodyToAnswerItEndsAtOnceAndTheDatabaseReportsNoTable) {
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  std::string Line = "\"" + Program + "\"";
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P));
  CloseHandle(P.hThread);
  DWORD Waited = WaitForSingleObject(P.hProcess, 30000);
  if (Waited != WAIT_OBJECT_0)
    TerminateProcess(P.hProcess, 1);
  CloseHandle(P.hProcess);
  ASSERT_EQ(Waited, WAIT_OBJECT_0) << "the program waited for an answer";

  // Nothing was written, and the program let go of its instance mutex.
  const std::string Table = areatables::readRegString(areatables::SuiteKey, "ChannelDB", MAX_PATH).value_or("");
  EXPECT_TRUE(Table.empty() || GetFileAttributes(Table.c_str()) == INVALID_FILE_ATTRIBUTES) << Table;
  HANDLE Instance = CreateMutex(nullptr, FALSE, "AREASETUP");
  EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(Instance);

  load();
  // The database starts it in turn, and reports that no table was made.
  auto &Opened = openInBackground();
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(Opened.get().first, CHANDB_E_MISSING);
}

// A program of the suite runs in session 0: the program started in session
// 1 finds the suite's machine-wide ticket without its session half, says so
// and ends before anything else.
TEST_F(AreaSetupProgram, StartedInAnotherSessionThanTheSuiteItRefuses) {
  CSrvTicket Suite;
  ASSERT_TRUE(Suite.Granted());
  ::setenv("TAVISK_SESSION", "1", 1);
  const std::vector<std::string> Shown = runNotingMessages();
  ::unsetenv("TAVISK_SESSION");
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_TRUE(saysText(Shown[0], 4040)) << Shown[0];
}

// OLE that cannot start is reported and the start goes on, here as far as
// the refusal rules: region 49, a channel table, and the viewer running.
TEST_F(AreaSetupProgram, WithoutOleItSaysSoAndGoesOn) {
  ASSERT_TRUE(areatables::testing::writeSuiteFile("C:\\CHANNEL.SDB", ""));
  areatables::RegKey Suite;
  ASSERT_TRUE(Suite.create(areatables::SuiteKey));
  ASSERT_TRUE(Suite.setString("ChannelDB", "C:\\CHANNEL.SDB"));
  load();
  ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(49), 0);
  HANDLE Viewer = CreateMutex(nullptr, FALSE, "tvdeck");
  ::setenv("TAVISK_COM_FAULT", "OleInitialize", 1);
  const std::vector<std::string> Shown = runNotingMessages();
  ::unsetenv("TAVISK_COM_FAULT");
  CloseHandle(Viewer);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_TRUE(saysText(Shown[0], 4002)) << Shown[0];
  EXPECT_TRUE(saysText(Shown[1], 4100)) << Shown[1];
}

// What a user does on a fresh machine: the database starts the program, the
// area dialog asks, antenna and OK make the table the database then reads.
TEST_F(AreaSetupProgram, DrivenTheDatabaseGetsTheTableTheUserChose) {
  ::setenv("TAVISK_UI", "driven", 1);
  load();
  auto &Opened = openInBackground();
  HWND Dialog = nullptr;
  for (int Tries = 0; Tries < 600 && !(Dialog = FindWindow("#32770", "TV Area")); ++Tries)
    Sleep(50);
  ASSERT_NE(Dialog, nullptr) << "the area dialog did not show";
  // Behind it, the start-up window carries the program's icon, large and
  // small.
  const HWND Behind = FindWindow("#32770", "TV Area Set-up");
  ASSERT_NE(Behind, nullptr) << "no start-up window";
  EXPECT_NE(SendMessage(Behind, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessage(Behind, WM_GETICON, ICON_SMALL, 0), 0);
  PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(4108, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, 4108)));
  PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDOK)));
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [Result, Count] = Opened.get();
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Count, 69);
  // The table is this machine's own.
  const std::string Table = areatables::readRegString(areatables::SuiteKey, "ChannelDB", MAX_PATH).value_or("");
  EXPECT_EQ(Table, installation().InstallFolder + "\\CHANNEL.SDB");
}

// A person in the program's area dialog: opens the cable plans' list with a
// click, picks with the arrow and Enter, opens it again and leaves it with
// Esc; the dialog stays through both and OK makes the table.
TEST_F(AreaSetupProgram, DrivenEnterAndEscInADroppedListLeaveTheAreaDialogOpen) {
  namespace ui = tavisk::testing::ui;
  ::setenv("TAVISK_UI", "driven", 1);
  load();
  auto &Opened = openInBackground();
  HWND Dialog = nullptr;
  for (int Tries = 0; Tries < 600 && !(Dialog = FindWindow("#32770", "TV Area")); ++Tries)
    Sleep(50);
  ASSERT_NE(Dialog, nullptr) << "the area dialog did not show";
  auto waitUntil = [](auto Done) {
    for (int Tries = 0; Tries < 200; ++Tries, Sleep(25))
      if (Done())
        return true;
    return false;
  };
  auto spotOf = [&](int Id, bool Button) {
    RECT R{};
    GetWindowRect(GetDlgItem(Dialog, Id), &R);
    POINT Spot{Button ? R.right - 8 : R.left + 6, Button ? R.top + 10 : (R.top + R.bottom) / 2};
    ScreenToClient(Dialog, &Spot);
    return Spot;
  };
  HWND Plans = GetDlgItem(Dialog, 4109);
  ASSERT_NE(Plans, nullptr);
  auto dropped = [&] { return SendMessage(Plans, CB_GETDROPPEDSTATE, 0, 0) != 0; };
  auto chosen = [&] { return SendMessage(Plans, CB_GETCURSEL, 0, 0); };
  ASSERT_TRUE(SetForegroundWindow(Dialog));
  ASSERT_TRUE(ui::click(Dialog, spotOf(4107, false))); // Cable
  ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(Plans) != FALSE; })) << "the plans did not turn on";
  const LRESULT Before = chosen();
  ASSERT_GE(SendMessage(Plans, CB_GETCOUNT, 0, 0), 2);

  ASSERT_TRUE(ui::click(Dialog, spotOf(4109, true)));
  ASSERT_TRUE(waitUntil(dropped)) << "the click did not drop the list";
  ASSERT_TRUE(ui::pressKey(Before > 0 ? VK_UP : VK_DOWN));
  ASSERT_TRUE(ui::pressKey(VK_RETURN));
  EXPECT_TRUE(waitUntil([&] { return !dropped(); })) << "Enter did not close the list";
  EXPECT_TRUE(IsWindow(Dialog) && IsWindowVisible(Dialog)) << "Enter closed the dialog";
  const LRESULT Picked = chosen();
  EXPECT_NE(Picked, Before) << "Enter kept the item chosen";

  ASSERT_TRUE(ui::click(Dialog, spotOf(4109, true)));
  ASSERT_TRUE(waitUntil(dropped)) << "the second click did not drop the list";
  ASSERT_TRUE(ui::pressKey(VK_ESCAPE));
  EXPECT_TRUE(waitUntil([&] { return !dropped(); })) << "Esc did not close the list";
  EXPECT_TRUE(IsWindow(Dialog) && IsWindowVisible(Dialog)) << "Esc closed the dialog";
  EXPECT_EQ(Opened.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "no table before OK";

  ASSERT_TRUE(ui::click(Dialog, spotOf(IDOK, false)));
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [Result, Count] = Opened.get();
  EXPECT_EQ(Result, 0);
  EXPECT_GT(Count, 0);
}

// Elsewhere than regions 1 and 81 the program shows the scan wizard: Next,
// Start, and after the sweep Close; the database then reads a channel for
// every station on the air.
TEST_F(AreaSetupProgram, DrivenTheScanWizardMakesTheTableFromTheStationsOnTheAir) {
  // A card model whose capture component hands out the tuning component.
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("HW", "Hardware", "3", ModelFile.c_str()));
  areatables::RegKey Card;
  ASSERT_TRUE(Card.create("Software\\Tavisk Platform\\TV Cards\\0"));
  ASSERT_TRUE(Card.setDword("Variant", 3));
  ::setenv("TAVISK_UI", "driven", 1);
  load();
  ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(49), 0);
  auto &Opened = openInBackground();
  HWND Sheet = waitForSheet();
  ASSERT_NE(Sheet, nullptr) << "the scan wizard did not show";
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Apply"));
  click(Sheet, ID_WIZNEXT);
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Start"));
  click(Sheet, ExtraButton);
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Close")) << "the scan did not finish: " << text(GetDlgItem(Sheet, ExtraButton));
  click(Sheet, ExtraButton);
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [Result, Count] = Opened.get();
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Count, 6) << "the machine set-up puts six stations on the air";
}

// The machine as the set-up program makes it for a person: a first set-up
// outside regions 1 and 81 scans and ends with a channel table.
TEST_F(AreaSetupProgram, OnTheSetUpProgramsMachineTheFirstScanWorksOutsideRegions1And81) {
  const std::string Setup = std::string("Z:") + TAVISK_SETUP_PROGRAM;
  std::string Line = "tavisk-setup --root \"" + rootHostPath() + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  ASSERT_TRUE(CreateProcess(Setup.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P));
  CloseHandle(P.hThread);
  ASSERT_EQ(WaitForSingleObject(P.hProcess, 60000), WAIT_OBJECT_0);
  DWORD Code = 1;
  GetExitCodeProcess(P.hProcess, &Code);
  CloseHandle(P.hProcess);
  ASSERT_EQ(Code, 0u);
  EXPECT_EQ(GetPrivateProfileInt("HW", "Hardware", 0, (installation().InstallFolder + "\\qualtab.mdi").c_str()), 3u);
  EXPECT_EQ(areatables::readRegDword("Software\\Tavisk Platform\\TV Cards\\0", "Variant").value_or(0), 3u);

  ::setenv("TAVISK_UI", "driven", 1);
  load();
  for (int Region : {49, 44, 33}) {
    SCOPED_TRACE(Region);
    // Each region a first set-up of its own: no table yet.
    if (auto Table = areatables::readRegString(areatables::SuiteKey, "ChannelDB", MAX_PATH))
      DeleteFile(Table->c_str());
    areatables::RegKey Suite;
    ASSERT_TRUE(Suite.create(areatables::SuiteKey));
    RegDeleteValue(Suite.get(), "ChannelDB");
    ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(Region), 0);
    auto &Opened = openInBackground();
    HWND Sheet = waitForSheet();
    ASSERT_NE(Sheet, nullptr) << "the scan wizard did not show";
    ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Apply"));
    click(Sheet, ID_WIZNEXT);
    ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Start"));
    click(Sheet, ExtraButton);
    ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Close"))
        << "the scan did not finish: " << text(GetDlgItem(Sheet, ExtraButton));
    click(Sheet, ExtraButton);
    ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(Opened.get().first, 0);
  }
}

// A card that cannot scan (this fixture's machine) fails the scan at once;
// the person can still leave the first set-up through Cancel.
TEST_F(AreaSetupProgram, AFirstSetUpWhoseScanFailedCanBeLeftWithCancel) {
  ::setenv("TAVISK_UI", "driven", 1);
  load();
  ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(49), 0);
  auto &Opened = openInBackground();
  HWND Sheet = waitForSheet();
  ASSERT_NE(Sheet, nullptr) << "the scan wizard did not show";
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Apply"));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, IDCANCEL))) << "a first set-up starts without Cancel";
  click(Sheet, ID_WIZNEXT);
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Start"));
  click(Sheet, ExtraButton);
  // The scan ends at once and the page offers Start again.
  ASSERT_TRUE(waitForText(Sheet, ExtraButton, "&Start"));
  HWND Cancel = GetDlgItem(Sheet, IDCANCEL);
  bool Enabled = false;
  for (int Tries = 0; Tries < 200 && !(Enabled = IsWindowEnabled(Cancel)); ++Tries)
    Sleep(50);
  ASSERT_TRUE(Enabled) << "nothing lets the person leave";
  // Clicked as a person would: pressed and let go over the button.
  PostMessage(Cancel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  PostMessage(Cancel, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(Opened.get().first, 0) << "no table was made";
}

} // namespace
