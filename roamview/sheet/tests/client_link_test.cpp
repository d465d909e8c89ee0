// The server capsule page over the player's real server client, talking to
// a scripted server on the loopback: the lists the server sends, filtered
// by the Function mask it reports, and the selected capsule's information.
#include "roamview/sheet/client_capsule_link.h"
#include "roamview/sheet/server_page.h"

#include "roamview/client/tests/server_client_fixture.h"
#include "roamview/res/resource_ids.h"

#include "common/netline/testing/scripted_server.h"
#include "platform/kernel/machine.h"
#include "tools/testing/pump.h"
#include "platform/user/testing.h"
#include "tools/testing/temp_machine_root.h"

namespace roamview::sheet {
namespace {

using netline::test::ScriptedPeer;

// Runs the sheet's pages over a real client socket that talks to a scripted server on 127.0.0.1. A
// test first registers the server's replies, then connects and pumps messages until the client
// reports a state code to a message-only window. Only after that does it open a page on a link to
// the client and check what the page shows or what reached the server. This class gives the server
// page fixed answers for what it asks of the player.
class PageApp : public ServerPageApp {
public:
  std::string tempFolder() const override { return "C:\\Temp\\"; }
  std::string profileString(const std::string &) const override { return ""; }
  std::string defaultDestination() const override { return "C:\\"; }
  std::optional<std::string> qualityCaption(int32_t) const override { return "Standard"; }
  uint32_t qualityBitRate(int32_t) const override { return 4000000; }
  bool choosePlay(const ServerPlayChoice &) override { return false; }
  void forgetServerSource() override {}
  bool reconnect() override { return false; }
};

// Global because a plain window procedure has no object to keep state in. It outlives a test, so
// each test clears it before waiting.
std::vector<WPARAM> WaitingCodes;
// Keeps the wParam, which is the state code, and still passes the message on to the default
// handling.
LRESULT CALLBACK recordWaiting(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == PlayerMessageId(MsgSequenceStateChange))
    WaitingCodes.push_back(Wp);
  return DefWindowProc(W, Message, Wp, Lp);
}

class ClientLinkTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
    // Windows Sockets has to be started before the client can connect.
    AfxSocketInit();
    ::setenv("TAVISK_NET_TIME_SCALE", "0.02", 1);
  }
  void TearDown() override {
    // Works from the outside in: the window goes before its page, the page before the client it
    // reaches through the link, and the client hangs up before the server stops.
    if (Sheet.GetSafeHwnd())
      Sheet.DestroyWindow();
    Page.reset();
    Client.Disconnect();
    Server.stop();
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  netline::test::ScriptedServer Server;
  roamview::test::MemoryHost Host;
  // The client is built on Host, and Link below on Client and App, so the declaration order
  // matters: members are built from top to bottom and destroyed the other way round.
  roamview::CServerSocket Client{Host, roamview::PlayerVersion{{5, 1, 0, 0}}};
  PageApp App;
  ClientCapsuleLink Link{Client, App};
  CPropertySheet Sheet{"Video Capsules Operation"};
  // Optional, so that the page is made only when the resources are loaded and the client holds its
  // lists.
  std::optional<CServerPage> Page;
};

TEST_F(ClientLinkTest, ThePageShowsWhatTheServerSends) {
  Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"lib-list:1 N=Default", "lib-list:4 N=Movies"});
  });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    // Capsules 11 and 12 carry list number 1 and capsule 13 carries 4, the Movies list. Of the
    // three only 11 is to be shown.
    P.reply({"tape-list:11 1 N N=News", "tape-list:12 1 * N=Recording now", "tape-list:13 4 N N=Film"});
  });
  // Details are scripted for capsule 11 alone. The test selects nothing, so the page has to pick
  // this capsule and ask for it by itself.
  Server.on("GetTapeInfo 11", [](ScriptedPeer &P, const std::string &) {
    P.reply({"ID:11", "Name:News", "RecordDate:2026/12/17 21:5:0.0", "MovieSize:5000000", "IndexInfoSize:4096",
             "Length:3723", "Quality:1", "Source:3 News TV"});
  });
  Server.on("GetMemo 11", [](ScriptedPeer &P, const std::string &) { P.reply({"The evening's news."}); });
  Server.Function = 0x01 | 0x08;
  HWND Waiting = nullptr;
  {
    WNDCLASS Class{};
    Class.lpfnWndProc = recordWaiting;
    Class.lpszClassName = "ClientLinkWaiting";
    RegisterClass(&Class);
    // A child of HWND_MESSAGE is never shown and gets no broadcasts; it exists only to receive the
    // client's codes.
    Waiting = CreateWindowEx(0, "ClientLinkWaiting", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  // The owner is set before Connect, so the codes of the connect sequence have a window to go to.
  Client.SetOwner(Waiting);
  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
  // The connect sequence ends with the lists; the page then opens on them.
  WaitingCodes.clear();
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return !WaitingCodes.empty(); }));
  EXPECT_EQ(WaitingCodes.front(), 1001u);
  Page.emplace(Link);
  Sheet.AddPage(&*Page);
  ASSERT_TRUE(Sheet.Create());
  // Opening the page starts further requests for the information and the memo, so the messages are
  // pumped until the page says it is ready.
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return Page->ready(); }));
  ASSERT_EQ(Page->listed().size(), 1u) << "the recording capsule needs 0x02";
  EXPECT_EQ(Page->listed()[0].Name, "News");
  const auto &Shown = Page->infoView().values();
  EXPECT_EQ(Shown[0], "News");
  // The reply's "Source:3 News TV" is split into channel code 3 and caption, and the single digit
  // is padded to two places.
  EXPECT_EQ(Shown[3], "Ch 3 News TV");
  EXPECT_EQ(Shown[7], "The evening's news.");
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Page->GetSafeHwnd(), res::ServerForwardButton)));
  DestroyWindow(Waiting);
}

} // namespace
} // namespace roamview::sheet

#include "roamview/sheet/reserve_local_page.h"

namespace roamview::sheet {
namespace {

// A timer recording of this computer forwarded through the page and the
// real client: the three requests reach the server and the record leaves
// this computer.
TEST_F(ClientLinkTest, AForwardFromTheLocalPageLeavesThisComputer) {
  Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
  // The id 42 ties the steps together: the dialog driver below waits until the client holds it,
  // and the SetMemo request has to name it.
  Server.on("CreateTape", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:42"}); });
  Server.on("CreateReserve", [](ScriptedPeer &P, const std::string &) { P.reply({"reserveID:7"}); });
  Server.on("SetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"OK"}); });
  // 0x7F sets the seven lowest function bits, so the forward is not held back by a missing one.
  Server.Function = 0x7F;
  WNDCLASS Class{};
  Class.lpfnWndProc = recordWaiting;
  // A second class name, because RegisterClass fails for a name the process has already registered
  // and the test above may have run first.
  Class.lpszClassName = "ClientLinkWaitingForward";
  RegisterClass(&Class);
  HWND Waiting = CreateWindowEx(0, "ClientLinkWaitingForward", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  Client.SetOwner(Waiting);
  WaitingCodes.clear();
  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Server.port()));
  // The connect sequence ends with the lists (the state passes idle on the way).
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !WaitingCodes.empty(); }));
  ASSERT_EQ(WaitingCodes.front(), 1001u);

  HKEY Key = nullptr;
  DWORD Disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Player\\Settings", 0, nullptr, 0,
                           KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition),
            ERROR_SUCCESS);
  RegistryReserveProfile Profile(Key);
  {
    // The inner scope ends this writer, after its commit, before the page reads the reserves from
    // the same profile.
    LocalReserves Stored(Profile);
    ReserveRecord R;
    R.Start = 2000000000;
    R.Stop = R.Start + 180;
    setField(R.Name, "Forwarded");
    setField(R.Channel, "Ch 3 News TV");
    ASSERT_TRUE(Stored.add(R));
    ASSERT_TRUE(Stored.commit());
  }
  ClientReserveLink ReserveLink(Client);
  PassedStartCheck Check;
  CReserveLocalPage ReservePage(Profile, &ReserveLink, nullptr, Check);
  Sheet.AddPage(&ReservePage);
  ASSERT_TRUE(Sheet.Create());
  HWND List = ::GetDlgItem(ReservePage.GetSafeHwnd(), res::ReserveList);
  ::SendMessage(List, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL sends no notification to the parent, so the selection change is reported by hand;
  // the page then updates its buttons.
  ReservePage.SendMessage(WM_COMMAND, MAKEWPARAM(res::ReserveList, LBN_SELCHANGE), LPARAM(List));
  HWND Forward = ::GetDlgItem(ReservePage.GetSafeHwnd(), res::ReserveForwardButton);
  ASSERT_TRUE(::IsWindowEnabled(Forward));
  // The count dialog waits for the server; the report is read and closed.
  tavisk::user::testing::queueDialogDriver(res::ReserveCountDialog, [this](HWND Count) {
    // The server's last reply on a busy machine may take a while.
    tavisk::testing::pumpDialogUntil(Count, 30000, [this] {
      // Idle alone would not do, as the client is also idle before the forward starts. The id
      // shows that the server's CreateTape reply has arrived.
      return Client.state() == roamview::ServerState::Idle && Client.forwardCapsuleId() == 42;
    });
    // The completion code then ends the count through the page's own posts.
    tavisk::testing::pumpDialogUntil(Count, 300, [] { return false; });
  });
  // Both dialog drivers are queued before the click, because the dialogs run inside the
  // SendMessage below and it returns only when they are closed.
  tavisk::user::testing::queueDialogDriver(res::ReserveReportDialog,
                                           [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  ReservePage.SendMessage(WM_COMMAND, MAKEWPARAM(res::ReserveForwardButton, BN_CLICKED), LPARAM(Forward));
  EXPECT_EQ(ReservePage.lastReport(), "Computer name:  127.0.0.1\r\nTimer recording\r\n    Forwarded");
  EXPECT_TRUE(ReservePage.reserves().records().empty()) << "the record left this computer";
  EXPECT_TRUE(Server.waitForLine("SetMemo 42 M="));
  // The page, its link and the check are locals that are gone before TearDown runs, so the window
  // is destroyed here while they still exist.
  Sheet.DestroyWindow();
  DestroyWindow(Waiting);
}

} // namespace
} // namespace roamview::sheet
