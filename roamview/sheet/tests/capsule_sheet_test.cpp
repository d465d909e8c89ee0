// The capsule sheet with its four pages: the start page by caption and
// connection, the mode switch, connecting and disconnecting (a running
// live session asked about first), a lost connection, "New..." at once and
// the programme-information start's "Close"; rendered to look at.
#include "roamview/sheet/capsule_sheet.h"
#include "roamview/sheet/reserve_local_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace roamview::sheet {
namespace {

// Drives the capsule property sheet with player messages and button commands, while a scripted
// host stands in for the player. The host answers the sheet from plain fields and logs what it is
// told, so a test sets the fields, opens the sheet and then reads its pages, buttons and the log.
// The fixture builds the pages once the resource library is loaded and hands them to the sheet by
// reference, so the sheet has to go before the pages, and the pages before the library.
class ScriptedSheetHost : public SheetHost {
public:
  bool componentsReady() const override { return true; }
  bool isConnected() const override { return Connected; }
  std::string hostName() const override { return "DEN"; }
  bool liveSessionRunning() const override { return Live; }
  std::optional<std::string> askServer() override {
    ++Asked;
    return Answer;
  }
  // The scripted result also becomes the connection state, so a refused connect leaves the host
  // disconnected as well.
  bool connect(const std::string &) override {
    Connected = ConnectWorks;
    return ConnectWorks;
  }
  void disconnect() override { Connected = false; }
  // Packs both numbers into one for easy comparison: code 2001 with value 1 is logged as 20011.
  // This stays unambiguous while the value is a single digit.
  void tellView(int Code, int Value) override { Told.push_back(Code * 10 + Value); }
  void forgetServerSource() override { ++Forgotten; }

  bool Connected = false, Live = false, ConnectWorks = true;
  std::optional<std::string> Answer = "DEN";
  int Asked = 0, Forgotten = 0;
  std::vector<int> Told;
};

// A page that only records the commands it is sent.
class PlainPage : public CPropertyPage {
public:
  explicit PlainPage(UINT Template) : CPropertyPage(Template) {}
  std::vector<int> Commands;

protected:
  // Notes the command first and then passes it on, so the base class still handles it as usual.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    Commands.push_back(LOWORD(wParam));
    return CPropertyPage::OnCommand(wParam, lParam);
  }
};

class CapsuleSheetTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    // Dialog templates are looked up by number through this handle, so it is switched before a
    // page is constructed; TearDown puts the previous one back.
    AfxSetResourceHandle(Resources);
    // The expected texts are English, so the language is set to US English before a page or sheet
    // loads a string.
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
    HKEY Key = nullptr;
    DWORD Disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                             KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
              ERROR_SUCCESS);
    Profile.emplace(Key);
    // The two null pointers leave the page without a server link; these tests only need it as a
    // page the sheet can show.
    ReserveLocal.emplace(*Profile, nullptr, nullptr, Check);
    LocalCapsulesPage.emplace(res::LocalPage);
    // Both server pages share one template. The tests tell them apart by object address, not by
    // what they look like.
    ServerCapsulesPage.emplace(res::ServerPage);
    ServerReservesPage.emplace(res::ServerPage);
    tavisk::kernel::resetMessageBoxes();
  }
  void TearDown() override {
    // The sheet may never have been made, or the test may have destroyed its window already; both
    // cases are skipped here.
    if (Sheet && Sheet->GetSafeHwnd())
      Sheet->DestroyWindow();
    // The sheet refers to the four pages and the reserve page to the profile, so they are released
    // in that order.
    Sheet.reset();
    ReserveLocal.reset();
    LocalCapsulesPage.reset();
    ServerCapsulesPage.reset();
    ServerReservesPage.reset();
    Profile.reset();
    // Null when LoadLibrary failed: the ASSERT then left SetUp early, but TearDown still runs and
    // has no handle to restore.
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // Replaces an earlier sheet, so one test can open several in a row once the old window is
  // destroyed. The start flag is set before Create, because creation picks the start page. A
  // failed ASSERT only leaves this function; the calling test goes on.
  void open(UINT Caption, bool ProgramInfo = false) {
    Sheet.emplace(Caption, Host, *LocalCapsulesPage, &*ServerCapsulesPage, *ReserveLocal, &*ServerReservesPage);
    Sheet->setProgramInfoStart(ProgramInfo);
    ASSERT_TRUE(Sheet->Create()) << GetLastError();
    pump();
  }
  // Dispatches what is queued, at most 20 messages. PeekMessage does not take a WM_PAINT off the
  // queue while the window still needs painting, and paints are skipped here, so without the limit
  // the loop could spin on the same one for ever.
  void pump() {
    MSG Msg;
    for (int Round = 0; Round < 20 && ::PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE); ++Round) {
      if (Msg.message == WM_PAINT)
        continue;
      ::TranslateMessage(&Msg);
      ::DispatchMessage(&Msg);
    }
  }
  // SendMessage returns after the sheet's handler has run; the pump then delivers whatever that
  // handler posted.
  void post(PlayerMessage Message, WPARAM W, LPARAM L = 0) {
    Sheet->SendMessage(PlayerMessageId(Message), W, L);
    pump();
  }
  void command(int Id) {
    Sheet->SendMessage(WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), 0);
    pump();
  }
  std::string tabText(int Index) {
    // Starts out empty, so a tab that does not exist gives an empty string and not stray bytes.
    char Text[128] = "";
    TCITEM Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = sizeof Text;
    ::SendMessage(Sheet->GetTabControlHandle(), TCM_GETITEM, WPARAM(Index), reinterpret_cast<LPARAM>(&Item));
    return Text;
  }
  std::string buttonText(int Id) {
    char Text[64] = "";
    ::GetDlgItemText(Sheet->GetSafeHwnd(), Id, Text, sizeof Text);
    return Text;
  }
  // A button that does not exist also counts as disabled, since IsWindowEnabled returns FALSE for
  // a null handle.
  bool enabled(int Id) { return ::IsWindowEnabled(::GetDlgItem(Sheet->GetSafeHwnd(), Id)) != FALSE; }
  std::string lastBox() {
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    return Boxes.empty() ? std::string() : Boxes.back().Text;
  }
  // The picture in the test root must succeed. The extra copy is written only when TAVISK_KEEP_PNG
  // names a folder, and its result is not checked.
  void render(const std::string &Name) {
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Sheet->GetSafeHwnd(), rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Sheet->GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  ScriptedSheetHost Host;
  std::optional<RegistryReserveProfile> Profile;
  PassedStartCheck Check;
  // Made once the resource library is loaded: a page finds its template then.
  std::optional<PlainPage> LocalCapsulesPage, ServerCapsulesPage, ServerReservesPage;
  std::optional<CReserveLocalPage> ReserveLocal;
  std::optional<CVideoCapsuleSheet> Sheet;
};

TEST_F(CapsuleSheetTest, TheCaptionAndTheConnectionChooseTheStartPage) {
  // The connection has to be scripted before open(), because the sheet chooses its pages and start
  // page while it is created.
  Host.Connected = true;
  open(res::SheetCaptionPlain);
  EXPECT_EQ(Sheet->mode(), CVideoCapsuleSheet::CapsuleMode);
  EXPECT_EQ(Sheet->GetPageCount(), 2);
  EXPECT_EQ(Sheet->GetActivePage(), &*ServerCapsulesPage);
  EXPECT_EQ(tabText(1), "Connected Computer(DEN)");
  EXPECT_EQ(buttonText(IDCANCEL), "Cancel");
  EXPECT_TRUE(enabled(res::SheetDisconnectButton));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(Sheet->GetSafeHwnd(), IDOK)));
  RECT Client{}, Page{}, Buttons{};
  ::GetClientRect(Sheet->GetSafeHwnd(), &Client);
  EXPECT_EQ(Client.right, 469);
  EXPECT_GE(Client.bottom, 410);
  // The sheet's buttons sit below the row the pages place their own in
  // (341 pixels below a page's top).
  ::GetWindowRect(ServerCapsulesPage->GetSafeHwnd(), &Page);
  ::GetWindowRect(::GetDlgItem(Sheet->GetSafeHwnd(), IDCANCEL), &Buttons);
  EXPECT_GT(Buttons.top, Page.top + 341);
  EXPECT_EQ(Buttons.bottom - Buttons.top, 20);
  // The next open() replaces the sheet object but reuses the same page objects, so their old
  // windows have to be gone first.
  Sheet->DestroyWindow();

  Host.Connected = false;
  open(res::SheetCaptionPlain);
  EXPECT_EQ(Sheet->GetPageCount(), 1);
  EXPECT_EQ(Sheet->GetActivePage(), &*LocalCapsulesPage);
  EXPECT_FALSE(enabled(res::SheetDisconnectButton));
}

TEST_F(CapsuleSheetTest, TheModeSwitchReplacesThePairInPlace) {
  Host.Connected = true;
  open(res::SheetCaptionPlain);
  // The wParam carries the mode: 2 swaps in the reserve pair and 1, further down, brings the
  // capsule pair back.
  post(MsgPropertyModeChange, 2);
  EXPECT_EQ(Sheet->mode(), CVideoCapsuleSheet::ReserveMode);
  EXPECT_EQ(Sheet->GetPage(0), &*ReserveLocal);
  EXPECT_EQ(Sheet->GetPage(1), &*ServerReservesPage);
  EXPECT_EQ(Sheet->GetActiveIndex(), 1) << "the index that was active";
  EXPECT_EQ(tabText(1), "Connected Computer(DEN)");
  post(MsgPropertyModeChange, 1);
  EXPECT_EQ(Sheet->GetPage(0), &*LocalCapsulesPage);
  EXPECT_EQ(Sheet->GetPageCount(), 2);
}

TEST_F(CapsuleSheetTest, ALostConnectionRemovesTheServerPageAndForgetsItsCapsule) {
  Host.Connected = true;
  open(res::SheetCaptionPlain);
  // The test leaves Host.Connected true and sends only the code. The sheet itself must disconnect
  // the host, tell the view 2001 with value 1, and drop the page.
  post(MsgSequenceStateChange, 2001);
  EXPECT_EQ(Sheet->GetPageCount(), 1);
  EXPECT_EQ(Sheet->GetActivePage(), &*LocalCapsulesPage);
  EXPECT_EQ(Host.Forgotten, 1);
  EXPECT_EQ(Host.Told, (std::vector<int>{20011}));
  EXPECT_EQ(lastBox(), "(Nmb1107) Disconnect occurred with Connected Computer (DEN).");
  EXPECT_FALSE(enabled(res::SheetDisconnectButton));
  EXPECT_FALSE(Host.Connected);
}

TEST_F(CapsuleSheetTest, ConnectingAsksAboutARunningLiveSessionFirst) {
  Host.Live = true;
  open(res::SheetCaptionPlain);
  // The answer is queued before the click, since the box opens and closes inside the SendMessage
  // of command().
  tavisk::kernel::queueMessageBoxAnswer(IDCANCEL);
  command(res::SheetConnectButton);
  EXPECT_EQ(Host.Asked, 0) << "Cancel changes nothing";
  EXPECT_EQ(Sheet->GetPageCount(), 1);

  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  command(res::SheetConnectButton);
  // Exactly one entry also proves that the cancelled attempt before it told the view nothing.
  EXPECT_EQ(Host.Told, (std::vector<int>{20011})) << "the view's session is stopped";
  EXPECT_EQ(Sheet->GetPageCount(), 2);
  EXPECT_EQ(Sheet->GetActivePage(), &*ServerCapsulesPage);
  EXPECT_TRUE(enabled(res::SheetDisconnectButton));

  // The scripted host does not end the session when it is told to, so the flag is cleared by hand.
  Host.Live = false;
  command(res::SheetDisconnectButton);
  EXPECT_EQ(Sheet->GetPageCount(), 1);
  EXPECT_FALSE(Host.Connected);

  Host.ConnectWorks = false;
  command(res::SheetConnectButton);
  EXPECT_EQ(lastBox(), "(Nmb1100) Cannot connect to computer(DEN).");
  EXPECT_EQ(Sheet->GetPageCount(), 1);
}

TEST_F(CapsuleSheetTest, TheProgrammeInformationStartClosesAndRunsNewAtOnce) {
  Host.Connected = true;
  // The sheet is built here and not through open(), whose pump would also dispatch the posted
  // "New..." and so open a dialog that waits for an answer.
  Sheet.emplace(res::SheetCaptionNewReserve, Host, *LocalCapsulesPage, &*ServerCapsulesPage, *ReserveLocal, &*ServerReservesPage);
  Sheet->setProgramInfoStart(true);
  // The reserve page's "New..." opens the timer recording dialog: no one answers it here.
  ASSERT_TRUE(Sheet->Create());
  EXPECT_EQ(Sheet->mode(), CVideoCapsuleSheet::ReserveMode);
  EXPECT_EQ(Sheet->GetActivePage(), &*ReserveLocal);
  EXPECT_EQ(buttonText(IDCANCEL), "Close");
  MSG Msg;
  // The range from WM_APP to 0xBFFF leaves posted commands, which lie below it, and registered
  // messages, which start at 0xC000, in the queue.
  while (::PeekMessage(&Msg, Sheet->GetSafeHwnd(), WM_APP, 0xBFFF, PM_REMOVE))
    ::DispatchMessage(&Msg); // the sheet's own steps after it opened, not yet the page's "New..."
  EXPECT_EQ(tabText(1), "Connected Computer(DEN)");
  render("capsule-sheet-reserve.png");
  post(MsgSequenceStateChange, 1003);
  EXPECT_FALSE(Sheet->IsWindowVisible()) << "1003 ends the sheet";
}

TEST_F(CapsuleSheetTest, OpenNewReserveModeClicksNewOnTheActivePage) {
  open(res::SheetCaptionPlain);
  post(MsgOpenNewReserveMode, 0);
  // With no connection the local page is the active one. Comparing the whole vector shows that
  // command 1026 arrived once and nothing else did.
  EXPECT_EQ(LocalCapsulesPage->Commands, (std::vector<int>{1026}));
  post(MsgForcedToKill, 0);
  EXPECT_FALSE(Sheet->IsWindowVisible());
}

} // namespace
} // namespace roamview::sheet
