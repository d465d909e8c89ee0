// The first reservation made by a person: the resident manager on a private
// Xvfb (its network server's password notice declined), its main dialog
// opening the real wizard, and the X server's
// keyboard and mouse walking the new path (the channel, a start 4 minutes
// ahead, the shortest length the end page allows, once, a typed title) to
// Finish. Every page on the screen is what the platform renders of it; the
// running manager records the reservation on the moved clock, and the
// tape's length is the one ffprobe measures, within a frame.
#include "schedmgr/app/tests/resident_machine.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/wiz_time.h"

#include "platform/comctl/comctl.h"
#include "platform/display/x11/testing/program_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

namespace schedwiz::test {
namespace {

using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::textOf;
using tavisk::testing::ui::Xvfb;

constexpr UINT ShowMainCommand = 32772, NewReservationCommand = 32776;
constexpr const char *ManagerTitle = "Timer Recording Manager";
constexpr const char *WizardTitle = "Reservation Wizard";
// One picture at 29.97 frames a second, in milliseconds.
constexpr double FrameMs = 1001.0 / 30;

std::string capture(const std::string &Command) {
  std::string Out;
  if (FILE *P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    while (fgets(Buffer, sizeof Buffer, P))
      Out += Buffer;
    pclose(P);
  }
  return Out;
}

// The span from the first video stamp ffprobe reads to the last, in ms.
double probedVideoSpan(const std::string &File) {
  std::istringstream Stamps(capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                                    "-of default=nw=1:nk=1 '" + File + "'"));
  int64_t First = -1, Last = -1;
  for (std::string Line; std::getline(Stamps, Line);) {
    if (Line.empty() || Line == "N/A")
      continue;
    const int64_t Pts = std::atoll(Line.c_str());
    First = First < 0 ? Pts : std::min(First, Pts);
    Last = std::max(Last, Pts);
  }
  return Last > First ? double(Last - First) / 90 : -1;
}

class WizardOnDisplay : public schedmgr::test::ResidentMachine {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the wizard on";
    ASSERT_TRUE(Screen.start(1280, 800));
    ResidentMachine::SetUp();
  }
  void TearDown() override {
    ResidentMachine::TearDown();
    Screen.stop();
  }

  // A visible top-level window titled Title of another process, waited for.
  HWND shownWindow(const char *Title, DWORD Ms = 20000) {
    HWND Found = nullptr;
    serveUntil(Ms, [&] {
      for (HWND W = nullptr; (W = FindWindowEx(nullptr, W, nullptr, Title));) {
        DWORD Pid = 0;
        GetWindowThreadProcessId(W, &Pid);
        if (Pid != GetCurrentProcessId() && IsWindowVisible(W) && IsWindowEnabled(W))
          return (Found = W) != nullptr;
      }
      return false;
    });
    return Found;
  }
  static HWND page(HWND Wizard) {
    return reinterpret_cast<HWND>(SendMessage(Wizard, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  // The wizard's page once the control Id is on it.
  HWND pageWith(HWND Wizard, int Id) {
    HWND Found = nullptr;
    serveUntil(20000, [&] {
      HWND P = page(Wizard);
      return P && GetDlgItem(P, Id) && IsWindowVisible(P) && (Found = P) != nullptr;
    });
    return Found;
  }
  // Clicks an edit, replaces its text by typing, and leaves it with Tab.
  ::testing::AssertionResult typeInto(HWND Edit, const std::string &Text, const std::string &What) {
    if (::testing::AssertionResult R = Screen.click(Edit, What); !R)
      return R;
    if (::testing::AssertionResult R = Screen.xdotool({"key", "ctrl+Home", "ctrl+shift+End"}, "select " + What); !R)
      return R;
    if (::testing::AssertionResult R = Screen.xdotool({"type", "--delay", "30", Text}, "type into " + What); !R)
      return R;
    if (::testing::AssertionResult R = Screen.xdotool({"key", "Tab"}, "leave " + What); !R)
      return R;
    return ::testing::AssertionSuccess();
  }
  bool textBecomes(HWND Window, const std::string &Text) {
    return serveUntil(10000, [&] { return textOf(Window) == Text; });
  }

  ProgramScreen Screen;
};

TEST_F(WizardOnDisplay, APersonMakesTheFirstReservationAndTheManagerRecordsIt) {
  // Tomorrow 20:10:00 here: the start (20:14) and the end (20:17) stay in
  // the same hour of the afternoon's 12-hour clock.
  std::time_t Today = std::time_t(now());
  std::tm Local{};
  localtime_r(&Today, &Local);
  const WizTime Base{Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday + 1, 20, 10, 0};
  const int64_t BaseSeconds = epochSecondsOf(Base);
  moveClockTo(BaseSeconds);
  const int64_t Start = BaseSeconds + 240, End = Start + 180;

  startManager();
  HWND Rostrel = waitForManager();
  ASSERT_NE(Rostrel, nullptr);
  // The network server the manager starts asks once for a password; the
  // person declines first.
  HWND Notice = shownWindow("No Password Set", 30000);
  ASSERT_NE(Notice, nullptr) << "the server's password notice did not show";
  ASSERT_NE(Screen.xWindowTitled("No Password Set", 20000), 0u);
  ASSERT_TRUE(Screen.click(GetDlgItem(Notice, IDCANCEL), "Cancel on the password notice"));
  ASSERT_TRUE(serveUntil(20000, [&] { return !IsWindow(Notice) || !IsWindowVisible(Notice); }));
  PostMessage(Rostrel, WM_COMMAND, ShowMainCommand, 0);
  HWND Main = shownWindow(ManagerTitle);
  ASSERT_NE(Main, nullptr) << "the manager's main dialog did not show";
  const unsigned long MainX = Screen.xWindowTitled(ManagerTitle, 20000);
  ASSERT_NE(MainX, 0u) << "the main dialog is not on the server";

  // File > New reservation of the main dialog.
  PostMessage(Main, WM_COMMAND, NewReservationCommand, 0);
  HWND Wizard = shownWindow(WizardTitle);
  ASSERT_NE(Wizard, nullptr) << "the wizard did not open over the main dialog";
  const unsigned long X = Screen.xWindowTitled(WizardTitle, 20000);
  ASSERT_NE(X, 0u) << "the wizard is not on the server";

  // The start page: the channel chosen from its list, the start typed.
  HWND Start1 = pageWith(Wizard, res::StartMinute);
  ASSERT_NE(Start1, nullptr);
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-start"));
  HWND Channel = GetDlgItem(Start1, res::StartChannel);
  const std::string Caption = textOf(Channel);
  ASSERT_TRUE(Screen.click(Channel, "the channel list"));
  ASSERT_TRUE(Screen.xdotool({"key", "Return"}, "choose the channel"));
  EXPECT_TRUE(textBecomes(Channel, Caption));
  ASSERT_TRUE(typeInto(GetDlgItem(Start1, res::StartMinute), "14", "the start minute"));
  EXPECT_TRUE(textBecomes(GetDlgItem(Start1, res::StartMinute), "14"));
  EXPECT_EQ(textOf(GetDlgItem(Start1, res::StartHour)), "8");
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-start-typed"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Wizard, ID_WIZNEXT), "Next on the start page"));

  // The end page: three minutes, the shortest recording it allows.
  HWND EndPage = pageWith(Wizard, res::EndMinute);
  ASSERT_NE(EndPage, nullptr) << "the end page did not come";
  ASSERT_TRUE(typeInto(GetDlgItem(EndPage, res::EndMinute), "17", "the end minute"));
  ASSERT_TRUE(typeInto(GetDlgItem(EndPage, res::EndHour), "8", "the end hour"));
  EXPECT_TRUE(textBecomes(GetDlgItem(EndPage, res::EndLength), "3 min"));
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-end"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Wizard, ID_WIZNEXT), "Next on the end page"));

  // The repeat page: once, and a title of the person's own.
  HWND Repeat = pageWith(Wizard, res::RepeatTitle);
  ASSERT_NE(Repeat, nullptr) << "the repeat page did not come";
  EXPECT_EQ(SendMessage(GetDlgItem(Repeat, res::RepeatOnceRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(typeInto(GetDlgItem(Repeat, res::RepeatTitle), "First by hand", "the title"));
  EXPECT_TRUE(textBecomes(GetDlgItem(Repeat, res::RepeatTitle), "First by hand"));
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-repeat"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Wizard, ID_WIZNEXT), "Next on the repeat page"));

  // The confirmation page, then the store.
  HWND Confirm = pageWith(Wizard, res::ConfirmTitle);
  ASSERT_NE(Confirm, nullptr) << "the confirmation page did not come";
  EXPECT_EQ(textOf(GetDlgItem(Confirm, res::ConfirmStart)), formatWizTime("%Y/%m/%d 20:14", Base));
  EXPECT_EQ(textOf(GetDlgItem(Confirm, res::ConfirmEnd)), formatWizTime("%Y/%m/%d 20:17", Base));
  EXPECT_EQ(textOf(GetDlgItem(Confirm, res::ConfirmTitle)), "First by hand");
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-confirm"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Wizard, ID_WIZNEXT), "Next on the confirmation page"));
  HWND Done = pageWith(Wizard, res::FinishText);
  ASSERT_NE(Done, nullptr) << "the reservation was not made";
  EXPECT_TRUE(Screen.showsRender(Wizard, X, "wizard-done"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Wizard, ID_WIZFINISH), "Finish"));
  EXPECT_TRUE(serveUntil(20000, [&] { return !IsWindow(Wizard); })) << "Finish did not close the wizard";

  // What the person made is in the database...
  const std::vector<DWORD> Made = reservations();
  ASSERT_EQ(Made.size(), 1u);
  ReserveInfo *R = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Client, Made[0], &R), 0u);
  const DWORD Tape = R->TapeID;
  EXPECT_EQ(epochSecondsOf(timeOf(R->StartDate)), Start);
  EXPECT_EQ(epochSecondsOf(timeOf(R->EndDate)), End);
  KavoFreeReserve(Client, R);
  TapeInfo *Named = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Client, Tape, &Named), 0u);
  EXPECT_STREQ(Named->Name, "First by hand");
  KavoFreeTape(Client, Named);
  bool Found = false;
  EXPECT_EQ(tapeInfo(Tape, Found).Channel, DWORD(Station)) << "the station's channel";

  // ... and the running manager records it on the moved clock.
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; })) << "the manager did not schedule it";
  moveClockTo(Start - 30);
  ASSERT_TRUE(serveUntil(40000, [&] { return tapeInfo(Tape, Found).Status == 2; })) << "the recording did not start";
  serveFor(5000);
  moveClockTo(End - 2);
  ASSERT_TRUE(serveUntil(30000, [&] { return reservations().empty(); })) << "the reservation was not done";
  const TapeInfo Recorded = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Recorded.Status, 0u);
  EXPECT_GT(Recorded.Length, 1000u);
  const double Span = probedVideoSpan(movieFile(Tape));
  ASSERT_GT(Span, 0) << "ffprobe read no video";
  EXPECT_NEAR(double(Recorded.Length), Span, FrameMs + 1);
}

} // namespace
} // namespace schedwiz::test
