// The "My Computer" timer-recording page in a sheet of its own, from the
// player's resource library: its list and information pane, the limit of
// 20, New and Delete through their dialogs, the once-per-run offer to
// delete passed recordings, and the forward to a scripted server that
// accepts, refuses or goes away; rendered to look at.
#include "roamview/sheet/reserve_local_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace roamview::sheet {
namespace {

using tavisk::user::testing::queueDialogDriver;
using tavisk::user::testing::takeShownDialogs;

// Local December 2026 time as the 32-bit seconds a record stores. SetUp fixes the clock at 20:50
// on the 18th, so pageAt(18, 21, 0) lies ten minutes ahead and pageAt(18, 20, 0) fifty minutes
// back.
uint32_t pageAt(int Day, int Hour, int Minute) {
  return uint32_t(secondsOfLocalTime(schedwiz::WizTime{2026, 12, Day, Hour, Minute, 0}));
}

// Each record lasts 3600 seconds, which is why a 07:30 start is expected with an 08:30 stop in the
// information pane.
ReserveRecord pageRecord(uint32_t Start, const char *Name) {
  ReserveRecord R;
  R.Start = Start;
  R.Stop = Start + 3600;
  R.Mode = ModeHighQuality;
  setField(R.Name, Name);
  setField(R.Channel, "Ch 3 News TV");
  setField(R.Memo, std::string("Programme notes of ") + Name + ", long enough to wrap over two lines.");
  return R;
}

// The server as the page sees it: what a forward answers, and whether the
// connection is there at all.
class ScriptedLink : public ReserveServerLink {
public:
  // Accept and Refuse both post code 1102, with 1 or 0 as its value. Silent posts nothing, so a
  // wait for it ends only through some other message.
  enum class Answer { Accept, Refuse, Silent };
  bool isConnected() const override { return Connected; }
  // One shared bit is enough, and without a connection no function is there. With Mask 0x03 a
  // question for 0x04 gives 0x03 & 0x04 = 0, so false.
  bool hasFunction(uint32_t Bits) const override { return Connected && (Mask & Bits) != 0; }
  std::string hostName() const override { return "DEN"; }
  // The window set last gets the replies.
  void setOwner(HWND W) override { Owner = W; }
  void loadChannelCache() override {}
  // The name is noted before the reply, so even a refused or unanswered forward shows up in
  // Forwarded. True only means that the request went out; the outcome comes later as a posted
  // message, which is handled once a message loop runs, here while the count dialog is up.
  bool forwardReservation(const ReserveRecord &R) override {
    Forwarded.push_back(R.Name);
    if (Reply != Answer::Silent)
      ::PostMessage(Owner, PlayerMessageId(MsgSequenceStateChange), 1102, Reply == Answer::Accept ? 1 : 0);
    return true;
  }
  bool Connected = true;
  // 0x7F holds the bit 0x04 that the Forward button depends on; tests lower the mask to take it
  // away.
  uint32_t Mask = 0x7F;
  Answer Reply = Answer::Accept;
  HWND Owner = nullptr;
  std::vector<std::string> Forwarded;
};

// What reaches the sheet: the page reports a lost connection to it.
WNDPROC SheetProc = nullptr;
// At namespace level because a window procedure gets no pointer to the fixture. It outlives a
// test, so the test clears it before it starts recording.
std::vector<WPARAM> SheetCodes;
// Notes only the code in WPARAM and hands each message on to SheetProc, so the sheet goes on
// working while it is watched. SheetProc has to hold the sheet's former procedure for as long as
// this one is installed.
LRESULT CALLBACK recordSheet(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == PlayerMessageId(MsgSequenceStateChange))
    SheetCodes.push_back(Wp);
  return CallWindowProc(SheetProc, W, Message, Wp, Lp);
}

// The count dialog is driven by the page's own posted messages: its driver
// only lets them run.
void waitForTheServer(HWND) {}

// Runs the real page in a real property sheet over a registry of its own. A test first fills the
// registry with store(), then calls open(), then works the controls through select() and click()
// and reads the result back with listed() or from the page. Drivers and message box answers have
// to be queued before the click or open() that needs them, because those calls return only after
// the dialogs have closed.
class ReserveLocalPageTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    // Dialog templates and strings are looked up through this handle, so it must point at the
    // resource library before a page or dialog is made. The former handle is kept for TearDown.
    AfxSetResourceHandle(Resources);
    // 0x0409 is US English, which gives the month-first dates and AM/PM times the tests expect.
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
    HKEY Key = nullptr;
    DWORD Disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                             KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
              ERROR_SUCCESS);
    Profile.emplace(Key);
    // The fixed "now" decides which starts have passed and what the New dialog proposes.
    const int64_t Now = secondsOfLocalTime(schedwiz::WizTime{2026, 12, 18, 20, 50, 0});
    // The test clock counts 100-nanosecond units from 1601: 11644473600 seconds lie between 1601
    // and 1970, and each second has ten million units.
    tavisk::kernel::setTestClockFixed((Now + 11644473600LL) * 10000000LL);
    // Boxes and dialogs left by an earlier test would otherwise be counted in this one.
    tavisk::kernel::resetMessageBoxes();
    takeShownDialogs();
  }
  void TearDown() override {
    // The order matters: the window goes while the page object its sheet points to is still there,
    // the page goes before the profile it was given, and the library is freed last, after the
    // former resource handle is back in place.
    if (Sheet.GetSafeHwnd())
      Sheet.DestroyWindow();
    Page.reset();
    tavisk::kernel::clearTestClock();
    Profile.reset();
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // Writes through a LocalReserves of its own and commits, so the page later finds the records in
  // the registry and shares no memory with the test.
  void store(std::initializer_list<ReserveRecord> Records) {
    LocalReserves Stored(*Profile);
    for (const ReserveRecord &R : Records)
      ASSERT_TRUE(Stored.add(R));
    ASSERT_TRUE(Stored.commit());
  }
  // Link and Check are handed over as fixture members, so a test can change the server's behaviour
  // after the page is up and ask Check afterwards. The page window must exist on return, since
  // item() looks its controls up there.
  void open() {
    Page.emplace(*Profile, &Link, [] { return std::vector<ReserveChannel>{{"Ch 3 News TV", "news"}}; }, Check);
    Sheet.AddPage(&*Page);
    ASSERT_TRUE(Sheet.Create());
    ASSERT_TRUE(Page->GetSafeHwnd());
  }
  HWND item(int Id) { return ::GetDlgItem(Page->GetSafeHwnd(), Id); }
  // LB_SETCURSEL sent by a program raises no LBN_SELCHANGE, so the notification is sent by hand;
  // without it the page would not learn of the new row.
  void select(int Index) {
    ::SendMessage(item(res::ReserveList), LB_SETCURSEL, WPARAM(Index), 0);
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::ReserveList, LBN_SELCHANGE), LPARAM(item(res::ReserveList)));
  }
  // Sent, not posted: all that the button sets off, dialogs included, is over when this returns.
  void click(int Id) { Page->SendMessage(WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(item(Id))); }
  // Reads the list box itself, so the tests compare what the user sees, in its order, and not what
  // is stored.
  std::vector<std::string> listed() {
    std::vector<std::string> Names;
    const int Count = int(::SendMessage(item(res::ReserveList), LB_GETCOUNT, 0, 0));
    for (int I = 0; I < Count; ++I) {
      char Text[256] = "";
      ::SendMessage(item(res::ReserveList), LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
      Names.push_back(Text);
    }
    return Names;
  }
  // Without a window the whole sheet is drawn. The picture goes to the test's own root.
  void render(const std::string &Name, HWND Window = nullptr) {
    Window = Window ? Window : Sheet.GetSafeHwnd();
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Window, rootHostPath() + "/" + Name));
    // A second copy goes to the named folder for somebody to look at; its success is not checked.
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Window, std::string(Keep) + "/" + Name);
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  // Optional because the registry key exists only once SetUp has opened it.
  std::optional<RegistryReserveProfile> Profile;
  ScriptedLink Link;
  // Carries the once-per-run state. As a fixture member it starts fresh in each test, so one
  // test's opening does not use up the offer of the next.
  PassedStartCheck Check;
  CPropertySheet Sheet{"Video Capsules Operation"};
  std::optional<CReserveLocalPage> Page;
};

TEST_F(ReserveLocalPageTest, ListsTheRecordsAndShowsTheSelectedOne) {
  store({pageRecord(pageAt(18, 21, 0), "Evening news"), pageRecord(pageAt(19, 7, 30), "Morning show")});
  Link.Mask = 0x03; // a server that takes no timer recordings
  open();
  EXPECT_EQ(listed(), (std::vector<std::string>{"Evening news", "Morning show"}));
  for (int Id : {int(res::ReserveModifyButton), int(res::ReserveDeleteButton), int(res::ReserveForwardButton)})
    EXPECT_FALSE(::IsWindowEnabled(item(Id))) << Id << " without a selection";
  select(1);
  // The values stand in the order name, start, stop, channel, quality.
  const auto &Shown = Page->infoView().values();
  EXPECT_EQ(Shown[0], "Morning show");
  EXPECT_EQ(Shown[1], "12/19/2026  07:30 AM");
  EXPECT_EQ(Shown[2], "12/19/2026  08:30 AM");
  EXPECT_EQ(Shown[3], "Ch 3 News TV");
  EXPECT_EQ(Shown[4], "High Quality");
  EXPECT_TRUE(::IsWindowEnabled(item(res::ReserveModifyButton)));
  EXPECT_TRUE(::IsWindowEnabled(item(res::ReserveDeleteButton)));
  EXPECT_FALSE(::IsWindowEnabled(item(res::ReserveForwardButton))) << "the server lacks 0x04";
  // The row is selected again after the change so that the page works out its buttons with the new
  // mask.
  Link.Mask = 0x04;
  select(1);
  EXPECT_TRUE(::IsWindowEnabled(item(res::ReserveForwardButton)));
  render("reserve-local-page.png");
}

TEST_F(ReserveLocalPageTest, TwentyRecordsShowText277AndOpenNoDialog) {
  LocalReserves Stored(*Profile);
  // The starts run by the minute from 10:00 on the 20th, all after the fixed clock. No question
  // about a passed start can therefore add to the single message box expected below.
  for (int I = 0; I < LocalReserveSlots; ++I)
    ASSERT_TRUE(Stored.add(pageRecord(pageAt(20, 10, I), "r")));
  ASSERT_TRUE(Stored.commit());
  open();
  click(res::ReserveNewButton);
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("The limit of 20 timer recordings"), std::string::npos) << Boxes[0].Text;
  EXPECT_TRUE(takeShownDialogs().empty());
}

TEST_F(ReserveLocalPageTest, NewAddsTheDialogsRecordAndDeleteAsksFirst) {
  store({pageRecord(pageAt(19, 1, 0), "first"), pageRecord(pageAt(19, 2, 0), "second"),
         pageRecord(pageAt(19, 3, 0), "third")});
  open();
  // Accepts the dialog just as it comes up, so the new record consists of its defaults.
  queueDialogDriver(res::ReserveDialog, [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  click(res::ReserveNewButton);
  // The last name is the dialog's default: the date 12/18, the time 21:0 with its minute unpadded,
  // then the channel "Ch 3 News TV" without "Ch ".
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "second", "third", "12/18 21:0 3 News TV"}));

  std::string Asked;
  // Makes a driver that notes the question and presses the given button. Button is captured by
  // value because the driver runs after this call has returned; Asked by reference, so the test
  // sees the text.
  auto answer = [this, &Asked](int Button) {
    return [this, &Asked, Button](HWND Dialog) {
      if (Button == IDOK)
        render("reserve-delete-question.png", Dialog);
      char Text[512] = "";
      ::GetDlgItemText(Dialog, res::ReserveDeleteText, Text, sizeof Text);
      Asked = Text;
      ::SendMessage(Dialog, WM_COMMAND, Button, 0);
    };
  };
  select(1);
  queueDialogDriver(res::ReserveDeleteDialog, answer(IDCANCEL));
  click(res::ReserveDeleteButton);
  EXPECT_EQ(Asked, "Are you sure you want to delete timer recording of  Video Capsule name : 'second' ?");
  EXPECT_EQ(listed().size(), 4u) << "No keeps it";
  select(1);
  queueDialogDriver(res::ReserveDeleteDialog, answer(IDOK));
  click(res::ReserveDeleteButton);
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "third", "12/18 21:0 3 News TV"}));
  // Four records filled slots 0 to 3. After the delete the rest move up into 0 to 2, and slot 3
  // stays in the registry with only four bytes, holding the number 3.
  const auto Slot3 = Profile->binary(reserveSlotName(3));
  ASSERT_TRUE(Slot3);
  EXPECT_EQ(*Slot3, (std::vector<uint8_t>{3, 0, 0, 0}));
}

// The start decides, not the stop: the recordings of 20:00 and 20:30 run until 21:00 and 21:30 and
// so are not over at 20:50, yet both are offered. The answers are used in record order, Yes for
// the first and No for the second, and the one at 22:00 raises no question.
TEST_F(ReserveLocalPageTest, PassedStartsAreOfferedOnceAtTheFirstOpening) {
  store({pageRecord(pageAt(18, 20, 0), "passed, deleted"), pageRecord(pageAt(18, 20, 30), "passed, kept"),
         pageRecord(pageAt(18, 22, 0), "to come")});
  tavisk::kernel::queueMessageBoxAnswer(IDYES);
  tavisk::kernel::queueMessageBoxAnswer(IDNO);
  open();
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_NE(Boxes[0].Text.find("passed over the start time"), std::string::npos);
  EXPECT_EQ(listed(), (std::vector<std::string>{"passed, kept", "to come"}));
  EXPECT_TRUE(Check.done());
}

// The count dialog's idle driver lets the posted 1102 reach the page, which then removes the
// accepted recording and shows the report. Only the selected row is forwarded.
TEST_F(ReserveLocalPageTest, AForwardedRecordingLeavesThisComputer) {
  store({pageRecord(pageAt(19, 1, 0), "first"), pageRecord(pageAt(19, 2, 0), "second")});
  open();
  select(1);
  queueDialogDriver(res::ReserveCountDialog, waitForTheServer);
  queueDialogDriver(res::ReserveReportDialog, [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  click(res::ReserveForwardButton);
  EXPECT_EQ(Link.Forwarded, (std::vector<std::string>{"second"}));
  EXPECT_EQ(listed(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(Page->lastReport(), "Computer name:  DEN\r\nTimer recording\r\n    second");
}

TEST_F(ReserveLocalPageTest, ARefusedOrLostForwardKeepsTheRecordingAndReportsTheError) {
  store({pageRecord(pageAt(19, 1, 0), "first"), pageRecord(pageAt(19, 2, 0), "second")});
  open();
  // The first list has no name and keeps just its indent; the failed recording stands under the
  // error heading. A refusal and a lost connection give the same text.
  const std::string Failed = "Computer name:  DEN\r\nTimer recording\r\n    \r\nForward error:\r\n    second";

  Link.Reply = ScriptedLink::Answer::Refuse;
  select(1);
  std::string ReportShown;
  queueDialogDriver(res::ReserveCountDialog, waitForTheServer);
  // Capturing by reference works because the driver runs inside the click below, while ReportShown
  // still exists.
  queueDialogDriver(res::ReserveReportDialog, [&](HWND Dialog) {
    render("reserve-forward-report.png", Dialog);
    char Text[512] = "";
    ::GetDlgItemText(Dialog, res::ReserveReportText, Text, sizeof Text);
    ReportShown = Text;
    ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  click(res::ReserveForwardButton);
  EXPECT_EQ(Page->lastReport(), Failed);
  EXPECT_EQ(ReportShown, Failed);
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "second"}));

  // The server goes away while the count dialog waits for its answer.
  SheetCodes.clear();
  // The call returns the sheet's former procedure, which recordSheet needs to pass messages on and
  // which is put back at the end.
  SheetProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(Sheet.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordSheet)));
  Link.Reply = ScriptedLink::Answer::Silent;
  select(1);
  HWND PageWindow = Page->GetSafeHwnd();
  // No reply comes this time, so the driver itself sends the page code 2001, the lost connection,
  // from within the wait. That has to end the count dialog, or the click would not return.
  queueDialogDriver(res::ReserveCountDialog, [this, PageWindow](HWND Count) {
    render("reserve-forward-count.png", Count);
    char Text[32] = "";
    ::GetDlgItemText(Count, res::ReserveCountText, Text, sizeof Text);
    EXPECT_STREQ(Text, "1 / 1");
    ::SendMessage(PageWindow, PlayerMessageId(MsgSequenceStateChange), 2001, 0);
  });
  queueDialogDriver(res::ReserveReportDialog, [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  click(res::ReserveForwardButton);
  EXPECT_EQ(Page->lastReport(), Failed);
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "second"}));
  MSG Msg{};
  const UINT Sequence = PlayerMessageId(MsgSequenceStateChange);
  // Delivers what still waits for the sheet while recordSheet is installed; after the procedure is
  // put back nothing would be noted. The filter leaves other messages in the queue.
  while (::PeekMessage(&Msg, Sheet.GetSafeHwnd(), Sequence, Sequence, PM_REMOVE))
    ::DispatchMessage(&Msg);
  ::SetWindowLongPtr(Sheet.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc));
  EXPECT_EQ(SheetCodes, (std::vector<WPARAM>{2001})) << "the sheet hears of the lost connection";
}

} // namespace
} // namespace roamview::sheet

namespace roamview::sheet {
namespace {

// Both calls pass the same two arguments, capsule then computer. Under 0x0411 the text takes them
// the other way round, so 'DEN' lands in the capsule's place; both English systems keep the order.
// The question is read without opening the dialog, but the fixture is still needed for its
// resource library.
TEST_F(ReserveLocalPageTest, TheServerDeleteQuestionNamesTheComputerFirstOnAJapaneseSystem) {
  const struct {
    LANGID Language;
    const char *Question;
  } Cases[] = {
      {0x0409, "Video Capsule name : 'News'\n in the Connected Computer ('DEN')? "},
      {0x0809, "Video Capsule name : 'News'\n in the Connected Computer ('DEN')? "},
      {0x0411, "Video Capsule name : 'DEN'\n in the Connected Computer ('News')? "},
  };
  for (const auto &C : Cases) {
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(C.Language));
    // Made anew after each language change, so that no text from the former language is carried
    // over.
    CReserveDeleteDialog Ask;
    Ask.SetServerReserve("News", "DEN");
    EXPECT_NE(Ask.question().find(C.Question), std::string::npos) << C.Language << ": " << Ask.question();
  }
}

} // namespace
} // namespace roamview::sheet
