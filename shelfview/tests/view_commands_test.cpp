// The view's commands on the real database: play starts the viewer with its
// words (asking for a capsule's password first, from the last point too),
// the reservation wizard opens in the mode each command gives, a reserve
// address opens only when it is a web address, find and find next wrap, and
// no command does anything with nothing, or a deleted capsule, selected.
#include "frame_machine.h"

#include "shelfview/res/resource_ids.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/suite_programs.h"

#include "platform/shell/testing.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shelfview::test {
namespace {

namespace uit = tavisk::user::testing;

struct WizardCall {
  std::string Mode;
  std::string Argument; // "(none)" for a null one
  bool operator==(const WizardCall &) const = default;
};

class ViewCommandsTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(makeView());
    RealAskPassword = View->AskPassword;
    View->Launch = [this](int Index, const std::string &Arguments) {
      Launched.push_back(std::to_string(Index) + ": " + Arguments);
      return true;
    };
    View->StartWizard = [this](HWND Parent, const char *Mode, const char *Argument) {
      EXPECT_EQ(Parent, View->GetSafeHwnd());
      Wizards.push_back({Mode, Argument ? Argument : "(none)"});
      return 1;
    };
    View->AskPassword = [this](DWORD Capsule) {
      Asked.push_back(Capsule);
      return PasswordAnswer && ViewApi->ClearTapePassword(Capsule, "secret");
    };
    View->AskFindText = [this](std::string &Text, bool &Memo) {
      ++FindAsked;
      Text = FindWhat;
      Memo = false;
      return true;
    };
    View->KeyHeld = [this](int Key) { return Key == VK_SHIFT ? Shift : Key == VK_CONTROL && Control; };
    View->SetViewMode(1);
    tavisk::kernel::takeShownMessageBoxes();
    tavisk::shell::testing::takeExecutes();
    uit::takeShownDialogs();
  }
  // Selects one capsule (or a deleted one) in the details list.
  void select(DWORD Capsule) {
    pane(PaneKind::List).Current = int(Capsule);
    pane(PaneKind::List).Ids = {Capsule};
  }
  void selectNothing() {
    pane(PaneKind::List).Current = -3;
    pane(PaneKind::List).Ids.clear();
  }
  DWORD lockedTape(DWORD LastPoint) {
    const DWORD Tape = makeTape("Locked");
    EXPECT_EQ(KavoSetTapeLastPlayedPoint(client(), Tape, LastPoint), 0u);
    ViewApi->RebuildIndex();
    EXPECT_TRUE(ViewApi->SetTapePassword(Tape, "secret"));
    return Tape;
  }

  std::function<bool(DWORD)> RealAskPassword;
  std::vector<std::string> Launched;
  std::vector<WizardCall> Wizards;
  std::vector<DWORD> Asked;
  bool PasswordAnswer = false;
  int FindAsked = 0;
  std::string FindWhat;
  bool Shift = false, Control = false;
};

TEST_F(ViewCommandsTest, PlayStartsTheViewerWithTheCapsuleAndItsLastPoint) {
  const DWORD Tape = makeTape("Evening news");
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(client(), Tape, 4321), 0u);
  ViewApi->RebuildIndex();
  select(Tape);
  EXPECT_TRUE(View->RunCommand(32771));
  EXPECT_TRUE(View->RunCommand(32772));
  EXPECT_EQ(Launched, (std::vector<std::string>{"1: play " + std::to_string(Tape),
                                                "1: play " + std::to_string(Tape) + " 4321"}));
  EXPECT_TRUE(Asked.empty());
}

// Playing from the last point shows the capsule as plainly as playing it
// from the start: both ask for its password, and neither plays without it.
TEST_F(ViewCommandsTest, BothPlayCommandsAskForTheCapsulesPassword) {
  for (UINT Command : {32771u, 32772u}) {
    SCOPED_TRACE(Command);
    const DWORD Tape = lockedTape(900);
    select(Tape);
    PasswordAnswer = false;
    Asked.clear();
    Launched.clear();
    EXPECT_TRUE(View->RunCommand(Command));
    EXPECT_EQ(Asked, std::vector<DWORD>{Tape});
    EXPECT_TRUE(Launched.empty());
    PasswordAnswer = true;
    EXPECT_TRUE(View->RunCommand(Command));
    EXPECT_EQ(Asked, (std::vector<DWORD>{Tape, Tape}));
    const std::string Words = "1: play " + std::to_string(Tape) + (Command == 32772 ? " 900" : "");
    EXPECT_EQ(Launched, std::vector<std::string>{Words});
    EXPECT_EQ(pane(PaneKind::Preview).Shown.back(), std::make_pair(WPARAM(Tape), LPARAM(0)));
  }
}

TEST_F(ViewCommandsTest, ThePasswordDialogTakesOnlyTheRightPassword) {
  View->AskPassword = RealAskPassword;
  const DWORD Tape = lockedTape(77);
  select(Tape);
  // A wrong password keeps the dialog open; the person then gives up.
  const auto typeAndPress = [](const char *Text, bool ThenCancel) {
    return [Text, ThenCancel](HWND Dialog) {
      SetDlgItemText(Dialog, ids::PasswordEdit, Text);
      SendMessage(Dialog, WM_COMMAND, IDOK, 0);
      if (ThenCancel)
        SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
    };
  };
  uit::queueDialogDriver(ids::RemovePasswordDialog, typeAndPress("Secret", true));
  EXPECT_TRUE(View->RunCommand(32772));
  EXPECT_TRUE(Launched.empty());
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(ids::PasswordWrong));
  EXPECT_TRUE(ViewApi->HasPassword(Tape));
  uit::queueDialogDriver(ids::RemovePasswordDialog, typeAndPress("secret", false));
  EXPECT_TRUE(View->RunCommand(32772));

  EXPECT_EQ(Launched, std::vector<std::string>{"1: play " + std::to_string(Tape) + " 77"});
  EXPECT_FALSE(ViewApi->HasPassword(Tape));
}

TEST_F(ViewCommandsTest, AReserveAddressOpensOnlyWhenItIsAWebAddressAndShiftIsHeld) {
  struct Case {
    const char *Url;
    bool Shift;
    bool Opened;
  } const Cases[] = {
      {"http://guide.example/reserve", true, true},  {"http://guide.example/reserve", false, false},
      {"https://guide.example/reserve", true, false}, {"file:///etc/passwd", true, false},
      {"C:\\Windows\\calc.exe", true, false},        {"HTTP://guide.example", true, false},
      {"", true, false},                             {"http:/", true, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Url) + (C.Shift ? " with Shift" : ""));
    App.WriteProfileString("Settings", "ReserveURL", C.Url);
    Shift = C.Shift;
    Wizards.clear();
    EXPECT_TRUE(View->RunCommand(32786));
    const auto Opened = tavisk::shell::testing::takeExecutes();
    if (C.Opened) {
      ASSERT_EQ(Opened.size(), 1u);
      EXPECT_EQ(Opened[0].Verb, "open");
      EXPECT_EQ(Opened[0].File, C.Url);
      EXPECT_TRUE(Wizards.empty());
    } else {
      EXPECT_TRUE(Opened.empty());
      EXPECT_EQ(Wizards, (std::vector<WizardCall>{{"N", "(none)"}}));
    }
  }
}

TEST_F(ViewCommandsTest, TheReservationCommandsOpenTheWizardInTheirModes) {
  setClock(localTime(2030, 5, 6, 12));
  const DWORD Tape = makeTape("Reserved");
  const DWORD Reservation = makeReservation(Tape, localTime(2030, 5, 6, 20), localTime(2030, 5, 6, 21));
  const DWORD Plain = makeTape("Plain");
  ViewApi->RebuildIndex();
  ASSERT_EQ(ViewApi->GetReservationOfCapsule(Tape), Reservation);
  const std::string Id = std::to_string(Reservation);
  select(Tape);
  for (UINT Command : {32787u, 32788u, 32789u, 32790u})
    EXPECT_TRUE(View->RunCommand(Command));
  select(Plain);
  EXPECT_TRUE(View->RunCommand(32787));
  EXPECT_EQ(Wizards,
            (std::vector<WizardCall>{{"C", Id}, {"M", Id}, {"E", Id}, {"R", Id}, {"C", "(none)"}}));
}

TEST_F(ViewCommandsTest, FindAndFindNextGoRoundTheLibrary) {
  const DWORD First = makeTape("Alpha one");
  makeTape("Beta");
  const DWORD Second = makeTape("Alpha two");
  const DWORD Lonely = makeTape("Gamma");
  ViewApi->RebuildIndex();
  FindWhat = "Alpha";
  EXPECT_TRUE(View->RunCommand(32778));
  EXPECT_EQ(View->LastFound(), int(First));
  EXPECT_TRUE(View->RunCommand(32779));
  EXPECT_EQ(View->LastFound(), int(Second));
  EXPECT_TRUE(View->RunCommand(32779));
  EXPECT_EQ(View->LastFound(), int(First));
  EXPECT_EQ(pane(PaneKind::List).Selects, (std::vector<std::pair<DWORD, bool>>{
                                              {First, true}, {Second, true}, {First, true}}));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  // A text only one capsule holds: find next does not find it again.
  FindWhat = "Gamma";
  EXPECT_TRUE(View->RunCommand(32778));
  EXPECT_EQ(View->LastFound(), int(Lonely));
  EXPECT_TRUE(View->RunCommand(32779));
  EXPECT_EQ(View->LastFound(), int(Lonely));
  FindWhat = "Delta";
  EXPECT_TRUE(View->RunCommand(32778));
  EXPECT_EQ(View->FindText(), "Gamma");
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, resText(ids::NotFound));
  EXPECT_EQ(Shown[1].Text, resText(ids::NotFound));
}

// Every command of the view with nothing selected, and with a capsule
// still selected in a container after it was deleted and the index
// rebuilt: the reservation commands open the wizard without a reservation,
// find asks for its text (and may find nothing), and nothing else happens:
// no program, no dialog, no message, no change.
TEST_F(ViewCommandsTest, EveryCommandWithNothingOrADeletedCapsuleSelectedDoesOnlyWhatItMay) {
  const DWORD Gone = makeTape("Deleted meanwhile");
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(client(), Gone, 5), 0u);
  ViewApi->RebuildIndex();
  ASSERT_EQ(KavoDeleteTape(client(), Gone, 0), 0u);
  ViewApi->RebuildIndex();
  ASSERT_FALSE(ViewApi->HasCapsule(Gone));
  std::vector<UINT> Commands;
  for (UINT Id = 32770; Id <= 32860; ++Id)
    if (CExplorerView::IsViewCommand(Id))
      Commands.push_back(Id);
  Commands.push_back(1324);
  Commands.push_back(1823);
  ASSERT_GT(Commands.size(), 50u);
  for (int Mode : {0, 1, 2}) {
    for (bool Deleted : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(Mode) + (Deleted ? ", a deleted capsule" : ", nothing"));
      View->SetViewMode(Mode);
      for (PaneKind Kind : {PaneKind::Icons, PaneKind::List, PaneKind::Calendar}) {
        pane(Kind).Current = Deleted ? int(Gone) : -3;
        pane(Kind).Ids = Deleted ? std::vector<DWORD>{Gone} : std::vector<DWORD>{};
        pane(Kind).Deletes = pane(Kind).Renames = 0;
      }
      FindWhat = "";
      for (UINT Command : Commands) {
        SCOPED_TRACE(Command);
        if (Command == 32814 || Command == 32815 || Command == 32816)
          continue; // they change the mode this loop stands in
        if (Command == 32832)
          continue; // reads no selection; its network browse waits in real time
        Wizards.clear();
        FindAsked = 0;
        EXPECT_TRUE(View->RunCommand(Command));
        EXPECT_TRUE(Launched.empty());
        EXPECT_TRUE(Asked.empty());
        // Find, given an empty text by its dialog, may find nothing.
        const auto Messages = tavisk::kernel::takeShownMessageBoxes();
        EXPECT_LE(Messages.size(), Command == 32778 ? 1u : 0u);
        for (const auto &M : Messages)
          EXPECT_EQ(M.Text, resText(ids::NotFound));
        EXPECT_TRUE(uit::takeShownDialogs().empty());
        EXPECT_TRUE(tavisk::shell::testing::takeExecutes().empty());
        EXPECT_EQ(FindAsked, Command == 32778 ? 1 : 0);
        if (Command == 32786)
          EXPECT_EQ(Wizards, (std::vector<WizardCall>{{"N", "(none)"}}));
        else if (Command >= 32787 && Command <= 32790)
          EXPECT_EQ(Wizards.size(), 1u);
        else
          EXPECT_TRUE(Wizards.empty());
        for (const WizardCall &W : Wizards)
          EXPECT_EQ(W.Argument, "(none)");
      }
      // A selection the container still shows is its own to delete or
      // rename (it drops what the index no longer holds); with none,
      // nothing is asked of it.
      if (!Deleted) {
        EXPECT_EQ(pane(PaneKind::Icons).Deletes + pane(PaneKind::List).Deletes + pane(PaneKind::Calendar).Deletes, 0);
        EXPECT_EQ(pane(PaneKind::Icons).Renames + pane(PaneKind::List).Renames, 0);
      }
    }
  }
}

// The viewer is a program of its own, started with the words of its
// command line as its arguments.
TEST_F(ViewCommandsTest, PlayStartsTheViewerProgramWithItsWords) {
  View->Launch = [](int Index, const std::string &Arguments) { return StartProgram(Index, Arguments, false); };
  tavisk::kernel::setMonotonicClockRate(1); // the stand-in runs in real time
  const std::string Report = rootHostPath() + "/viewer-args.txt";
  ::setenv("SHELFVIEW_ARGS_REPORT", Report.c_str(), 1);
  std::string Probe = "Z:" + std::string(SHELFVIEW_ARGS_PROBE);
  for (char &C : Probe)
    if (C == '/')
      C = '\\';
  HKEY Suite = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Suite, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(Suite, "zqrpath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Probe.c_str()), DWORD(Probe.size() + 1));
  RegCloseKey(Suite);
  const DWORD Tape = makeTape("On the air");
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(client(), Tape, 61), 0u);
  ViewApi->RebuildIndex();
  select(Tape);
  EXPECT_TRUE(View->RunCommand(32772));
  ::unsetenv("SHELFVIEW_ARGS_REPORT");
  std::string Words;
  for (int Try = 0; Try < 200 && Words.empty(); ++Try) {
    std::ifstream In(Report);
    std::stringstream Text;
    Text << In.rdbuf();
    Words = Text.str();
    if (Words.empty())
      Sleep(25);
  }
  EXPECT_EQ(Words, "play\n" + std::to_string(Tape) + "\n61\n");
}

} // namespace
} // namespace shelfview::test
