// The timer-recording page of the connected server against a scripted
// server: its list and the selected recording's information, a delete after
// the question (and one the server refuses), and "New..." in the server
// form, whose record is kept on this computer; rendered to look at.
#include "roamview/sheet/reserve_server_page.h"
#include "roamview/sheet/server_capsule_link.h"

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

// Plays the server in two steps. A request notes what was asked and posts a completion code to the
// owner window; the page, on receiving the code, fetches the data through the const getters.
// Nothing arrives until messages are dispatched, so each action in the tests is followed by pump()
// or runs under a dialog.
class ScriptedReserveServer : public ServerReserveLink {
public:
  bool isConnected() const override { return true; }
  bool hasFunction(uint32_t) const override { return true; }
  std::string hostName() const override { return "DEN"; }
  void setOwner(HWND W) override { Owner = W; }
  void loadChannelCache() override {}
  bool forwardReservation(const ReserveRecord &) override { return true; }
  // The count lets a test tell a reload from the first load.
  bool requestReserveList() override {
    ++ListRequests;
    answer(1100, 0);
    return true;
  }
  std::vector<std::string> reservations() const override { return Entries; }
  // The id is kept because capsuleInfo() takes none and answers for the capsule asked last.
  bool requestTapeInfo(int32_t Id) override {
    Asked = Id;
    answer(1002, 1);
    return true;
  }
  // Id 43 is the film, any other id gives the news. No times are filled in, so the start and stop
  // on the page have to come from the list entry.
  CapsuleDetails capsuleInfo() const override {
    CapsuleDetails D;
    D.Id = Asked;
    D.Name = Asked == 43 ? "Late film" : "Evening news";
    D.Quality = Asked == 43 ? 7 : 14;
    D.ChannelText = "News TV";
    D.Memo = "Forwarded from this computer.";
    return D;
  }
  // Returns true even when the delete is to fail: the request was taken, and the failure travels
  // as value 0 of code 1200.
  bool deleteCapsule(int32_t Id, bool Whole) override {
    Deleted = Id;
    DeletedWhole = Whole;
    answer(1200, DeleteWorks ? 1 : 0);
    return true;
  }
  std::string lastDeleteError() const override { return "Error (9)"; }
  void answer(int Code, LPARAM Value) {
    ::PostMessage(Owner, PlayerMessageId(MsgSequenceStateChange), WPARAM(Code), Value);
  }

  HWND Owner = nullptr;
  int ListRequests = 0;
  int32_t Asked = 0, Deleted = 0;
  bool DeletedWhole = false, DeleteWorks = true;
  // The middle entry cannot be parsed and is left out, so row 1 of the list is capsule 43 and not
  // "garbage".
  std::vector<std::string> Entries = {"7 42 S=2026/12/19,21:05 E=2026/12/19,21:35 N=Evening news",
                                      "garbage", "8 43 S=2026/12/20,01:00 E=2026/12/20,03:10 N=Late film"};
};

// Unlike a page over local records, this one is already open with its list loaded when a test body
// starts. select() and click() pump after their message, so the scripted replies have been handled
// when they return.
class ReserveServerPageTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
    HKEY Key = nullptr;
    DWORD Disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                             KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
              ERROR_SUCCESS);
    Profile.emplace(Key);
    tavisk::kernel::resetMessageBoxes();
    Page.emplace(*Profile, Server, nullptr);
    Sheet.AddPage(&*Page);
    ASSERT_TRUE(Sheet.Create());
    // The list asked for at creation is answered by a posted message; before this the page has no
    // rows.
    pump();
  }
  void TearDown() override {
    // The sheet's window goes first, while the page object it refers to still exists; the profile
    // follows the page that uses it.
    if (Sheet.GetSafeHwnd())
      Sheet.DestroyWindow();
    Page.reset();
    Profile.reset();
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // Takes only the sequence message, for any window of this thread, and loops until none is left,
  // so a reply that leads to a further request is followed to its end.
  void pump() {
    MSG Msg;
    const UINT Sequence = PlayerMessageId(MsgSequenceStateChange);
    while (::PeekMessage(&Msg, nullptr, Sequence, Sequence, PM_REMOVE))
      ::DispatchMessage(&Msg);
  }
  HWND item(int Id) { return ::GetDlgItem(Page->GetSafeHwnd(), Id); }
  // The list box does not report a selection made by a program, so the change is sent by hand. The
  // pump then brings the capsule's details, without which the pane would not be complete.
  void select(int Index) {
    ::SendMessage(item(res::ServerReserveList), LB_SETCURSEL, WPARAM(Index), 0);
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::ServerReserveList, LBN_SELCHANGE), LPARAM(item(res::ServerReserveList)));
    pump();
  }
  void click(int Id) {
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(item(Id)));
    pump();
  }
  void render(const std::string &Name) {
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Sheet.GetSafeHwnd(), rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Sheet.GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  ScriptedReserveServer Server;
  std::optional<RegistryReserveProfile> Profile;
  CPropertySheet Sheet{"Video Capsules Operation"};
  std::optional<CReserveServerPage> Page;
};

TEST(ServerReserveEntries, EntriesAndQualityTexts) {
  const auto E = parseServerReserve("7 42 S=2026/12/19,21:05 E=2026/12/19,21:35 N=Evening news");
  ASSERT_TRUE(E);
  EXPECT_EQ(E->CapsuleId, 42);
  // End holds year, month, day, hour and minute, so index 4 is the 35 of 21:35.
  EXPECT_EQ(E->End[4], 35);
  EXPECT_EQ(E->Name, "Evening news");
  // An entry needs a name that is not empty, and both times; otherwise nothing is returned.
  EXPECT_FALSE(parseServerReserve("7 42 S=2026/12/19,21:05 E=2026/12/19,21:35 N="));
  EXPECT_FALSE(parseServerReserve("7 42 N=x"));
  // Several quality numbers share one text, and a number without a text, such as 3 or 9, gives 0.
  const struct {
    int32_t Quality;
    unsigned Text;
  } Cases[] = {{0, 262}, {4, 262}, {13, 262}, {1, 263}, {6, 263}, {16, 263}, {2, 264}, {10, 264}, {3, 0}, {9, 0}};
  for (const auto &C : Cases)
    EXPECT_EQ(qualityTextId(C.Quality), C.Text) << C.Quality;
}

TEST_F(ReserveServerPageTest, ListsTheServersRecordingsAndShowsTheSelectedOne) {
  ASSERT_EQ(Page->listed().size(), 2u);
  EXPECT_FALSE(::IsWindowEnabled(item(res::ServerReserveDelete)));
  // Row 1 must lead to capsule 43: the id comes from the entry, not from the row number.
  select(1);
  EXPECT_EQ(Server.Asked, 43);
  const auto &Shown = Page->infoView().values();
  EXPECT_EQ(Shown[0], "Late film");
  EXPECT_EQ(Shown[1], "12/20/2026  01:00 AM");
  EXPECT_EQ(Shown[2], "12/20/2026  03:10 AM");
  EXPECT_EQ(Shown[4], "Long Play");
  EXPECT_TRUE(::IsWindowEnabled(item(res::ServerReserveDelete)));
  render("reserve-server-page.png");
}

TEST_F(ReserveServerPageTest, DeleteAsksAndAFailureIsShownWithTheServersReply) {
  select(0);
  // The driver does nothing: the posted 1200 is handled while the dialog runs and closes it.
  queueDialogDriver(res::ReserveDeleteCountDialog, [](HWND) {});
  std::string Asked;
  queueDialogDriver(res::ReserveDeleteDialog, [&Asked](HWND Dialog) {
    char Text[512] = "";
    ::GetDlgItemText(Dialog, res::ReserveDeleteText, Text, sizeof Text);
    Asked = Text;
    ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  // Taken after SetUp's own load, so exactly one more request means the reload after the delete.
  const int Before = Server.ListRequests;
  click(res::ServerReserveDelete);
  EXPECT_EQ(Asked, "Are you sure you want to delete timer recording of Video Capsule name : 'Evening news'\n"
                   " in the Connected Computer ('DEN')? ");
  EXPECT_EQ(Server.Deleted, 42);
  EXPECT_TRUE(Server.DeletedWhole);
  EXPECT_EQ(Server.ListRequests, Before + 1) << "the list is loaded again";
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // The request still goes out, but the reply now carries 0. The page then shows one message box,
  // ending in the text of lastDeleteError().
  Server.DeleteWorks = false;
  select(1);
  // The drivers queued above were used by the first delete, so the second needs its own.
  queueDialogDriver(res::ReserveDeleteCountDialog, [](HWND) {});
  queueDialogDriver(res::ReserveDeleteDialog, [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  click(res::ServerReserveDelete);
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Failed to delete timer recording. \nResponse of Vidmora server: Error (9)");
}

TEST_F(ReserveServerPageTest, ARecordingMadeHereIsKeptOnThisComputer) {
  // The free-space label is visible in the server form, which tells the test which form of the
  // shared dialog came up.
  queueDialogDriver(res::ReserveDialog, [](HWND Dialog) {
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Dialog, res::ReserveFreeLabel))) << "the server form";
    ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  tavisk::kernel::queueMessageBoxAnswer(IDOK);
  click(res::ServerReserveNew);
  // A separate object loads from the registry, so the record counts only if the page really
  // committed it and did not just keep it in memory.
  LocalReserves Local(*Profile);
  Local.load();
  ASSERT_EQ(Local.records().size(), 1u) << "not lost after the dialog said it was saved";
  EXPECT_TRUE(Local.records()[0].exists());
}

} // namespace
} // namespace roamview::sheet
