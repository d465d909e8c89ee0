// Filling the server capsule page with the capsules of a large server
// against the client's list call alone, in one run:
//   roamview_sheet_bench [CAPSULES] [ROUNDS]
// A scripted server on the loopback lists CAPSULES (default 2000) capsules
// in one cabinet. Taking turns, ROUNDS (default 7) times each:
// - the client's RefreshLists, from the call to its completion code;
// - the page's "Update Information", from the click to the page being ready
//   again: the same list call, the cabinet combo and the 2,000 list lines
//   filled (the page is filled: the first time taken), then the remembered
//   capsule chosen and its information fetched, two more requests (the
//   second time taken, until the page is ready).
// Prints the medians and the ratio of the filled page over the list call
// (target: at most 1.5), and of the ready page for comparison. With
// SHEET_BENCH_PARTS set it also times the list box filled alone and the
// capsule information request alone.
#include "roamview/app/player_messages.h"
#include "roamview/client/channel_list.h"
#include "roamview/client/server_socket.h"
#include "roamview/res/resource_ids.h"
#include "roamview/sheet/client_capsule_link.h"
#include "roamview/sheet/server_page.h"

#include "common/netline/testing/scripted_server.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "tools/testing/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using netline::test::ScriptedPeer;
using namespace roamview::sheet;

// Stands in for the client's host without touching stored settings: profile reads hand back the
// caller's default and writes report success but keep nothing, so one run cannot influence the
// next. Channels is handed out by address, so the host has to outlive whatever uses the list.
class BenchHost : public roamview::ServerClientHost {
public:
  roamview::CChannelList *channelList() override { return &Channels; }
  bool playerRunning() override { return false; }
  int32_t localCapsuleId() override { return 0; }
  void setLocalCapsuleSizes(int64_t, int64_t) override {}
  std::string profileString(const char *, const char *, const char *Default) override { return Default; }
  bool writeProfileString(const char *, const char *, const char *) override { return true; }
  int profileInt(const char *, const char *, int Default) override { return Default; }
  bool writeProfileInt(const char *, const char *, int) override { return true; }
  roamview::CChannelList Channels;
};

// Gives the page fixed answers. The same caption and bit rate come back for every quality number,
// and playing and reconnecting are refused, so the page stays with the one connection made in
// main.
class BenchApp : public ServerPageApp {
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

// Completion codes in order of arrival, appended by ownerProc and polled by the waits in main.
// Clear it before a timed request, or a code left from an earlier one ends the wait at once.
std::vector<WPARAM> Codes;
LRESULT CALLBACK ownerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == roamview::PlayerMessageId(roamview::MsgSequenceStateChange))
    Codes.push_back(Wp);
  return DefWindowProc(W, Message, Wp, Lp);
}

// Takes a copy, so the caller's times keep their round order. Needs at least one value. Seven
// times give V[3], the middle one; an even count gives the upper of the two middle ones, V[2] of
// four.
double median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// Does not return, so the code after a failed check can rely on the condition. std::exit does not
// unwind main, so its locals are not destroyed on this path.
[[noreturn]] void fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  std::exit(1);
}

} // namespace

int main(int Argc, char **Argv) {
  const int Capsules = Argc > 1 ? std::atoi(Argv[1]) : 2000;
  const int Rounds = Argc > 2 ? std::atoi(Argv[2]) : 7;
  std::string Root = (std::filesystem::temp_directory_path() / "roamview-sheet-bench-XXXXXX").string();
  // mkdtemp overwrites the six X's in place; from here on Root names the real folder, which
  // TAVISK_ROOT and the removal at the end both use.
  if (!::mkdtemp(Root.data()))
    fail("no machine root");
  ::setenv("TAVISK_ROOT", Root.c_str(), 1);
  HINSTANCE Resources = LoadLibrary(RESOURCES_MODULE);
  if (!Resources)
    fail("no resource library");
  // Resource lookups go to this module from now on, so this has to come before the sheet and page
  // are built, and the module is freed only after they are gone.
  AfxSetResourceHandle(Resources);
  AfxSocketInit();

  std::vector<std::string> List;
  // Identifiers run from 1000, so 2,000 capsules end at 2999 and the first line reads
  // "tape-list:1000 1 N N=Capsule number 0". Capsule 1000 is also the one described by the
  // GetTapeInfo answer below.
  for (int I = 0; I < Capsules; ++I)
    List.push_back("tape-list:" + std::to_string(1000 + I) + " 1 N N=Capsule number " + std::to_string(I));
  netline::test::ScriptedServer Server;
  Server.Function = 0x1F;
  Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
  // The answer is joined anew for each request and sent whole, closed by a line holding a single
  // dot. That work falls into the bare list time and the page time alike.
  Server.on("GetTapeList", [&List](ScriptedPeer &P, const std::string &) {
    std::string Bytes;
    for (const std::string &Line : List)
      Bytes += Line + "\r\n";
    P.send(Bytes + ".\r\n");
  });
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &) {
    P.reply({"ID:1000", "Name:Capsule number 0", "MovieSize:5000000", "Length:60", "Quality:1", "Source:3 News"});
  });
  Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"memo"}); });

  WNDCLASS Class{};
  Class.lpfnWndProc = ownerProc;
  Class.lpszClassName = "SheetBenchOwner";
  RegisterClass(&Class);
  // A message-only window is enough: it is never shown and only has to receive the client's
  // completion codes.
  HWND Owner = CreateWindowEx(0, "SheetBenchOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  BenchHost Host;
  roamview::CServerSocket Client(Host, roamview::PlayerVersion{{5, 1, 0, 0}});
  // Set before Connect, so that the code announcing the first lists reaches ownerProc.
  Client.SetOwner(Owner);
  if (!Client.Connect("127.0.0.1", "secret", FALSE, Server.port()))
    fail("cannot connect");
  // front() is read only when the wait succeeded, which means Codes holds at least one entry.
  if (!tavisk::testing::pumpUntil(10000, [] { return !Codes.empty(); }) || Codes.front() != 1001)
    fail("no lists");

  BenchApp App;
  ClientCapsuleLink Link(Client, App);
  CPropertySheet Sheet("Video Capsules Operation");
  CServerPage Page(Link);
  Sheet.AddPage(&Page);
  // Opening the page already fills it once, so every timed round refills a page that has its
  // capsules listed, and the first fill is not among the times.
  if (!Sheet.Create() || !tavisk::testing::pumpUntil(10000, [&] { return Page.ready(); }))
    fail("the page did not open");
  if (Page.listed().size() != size_t(Capsules))
    fail("the page lists another number of capsules");

  std::vector<double> ListTimes, PageTimes, ReadyTimes;
  for (int Round = 0; Round < Rounds; ++Round) {
    // Completion codes now go to the bench window instead of the page. Without this the page would
    // receive them, Codes would stay empty and the wait below would run out.
    Client.SetOwner(Owner);
    Codes.clear();
    const Clock::time_point ListStart = Clock::now();
    if (!Client.RefreshLists() || !tavisk::testing::pumpUntil(10000, [] { return !Codes.empty(); }))
      fail("the list call did not end");
    ListTimes.push_back(std::chrono::duration<double>(Clock::now() - ListStart).count());

    // Hands the codes back to the page, which needs them to carry on after its own list request.
    Client.SetOwner(Page.GetSafeHwnd());
    const Clock::time_point PageStart = Clock::now();
    // Taken before the click, so a fill that completed inside SendMessage would still show up as a
    // changed count.
    const int Listings = Page.listings();
    // The same message a real click on the button sends to its parent. SendMessage returns after
    // the handler has run, so the handler's time is counted.
    Page.SendMessage(WM_COMMAND, MAKEWPARAM(roamview::res::ServerUpdateButton, BN_CLICKED),
                     LPARAM(::GetDlgItem(Page.GetSafeHwnd(), roamview::res::ServerUpdateButton)));
    if (!tavisk::testing::pumpUntil(10000, [&] { return Page.listings() != Listings; }))
      fail("the page did not fill");
    PageTimes.push_back(std::chrono::duration<double>(Clock::now() - PageStart).count());
    if (!tavisk::testing::pumpUntil(10000, [&] { return Page.ready(); }))
      fail("the page did not become ready");
    // Measured from PageStart too, so the ready time contains the fill time and is not an addition
    // to it.
    ReadyTimes.push_back(std::chrono::duration<double>(Clock::now() - PageStart).count());
    if (Page.listed().size() != size_t(Capsules))
      fail("the page lists another number of capsules");
  }
  const double List_ = median(ListTimes), Page_ = median(PageTimes), Ready_ = median(ReadyTimes);
  std::printf("capsules %d, rounds %d\n", Capsules, Rounds);
  std::printf("list call alone: median %.2f ms (min %.2f, max %.2f)\n", List_ * 1000,
              *std::min_element(ListTimes.begin(), ListTimes.end()) * 1000,
              *std::max_element(ListTimes.begin(), ListTimes.end()) * 1000);
  std::printf("page filled:     median %.2f ms (min %.2f, max %.2f)\n", Page_ * 1000,
              *std::min_element(PageTimes.begin(), PageTimes.end()) * 1000,
              *std::max_element(PageTimes.begin(), PageTimes.end()) * 1000);
  std::printf("page ready:      median %.2f ms (the capsule's information fetched too)\n", Ready_ * 1000);
  // Ratios of medians, not medians of ratios per round. A filled page of 30 ms over a list call of
  // 20 ms prints 1.50, just on target.
  std::printf("ratio filled page/list: %.2f (target at most 1.5); ready page/list: %.2f\n", Page_ / List_,
              Ready_ / List_);
  // Only the variable's presence counts, not its value. These parts come last because they
  // overwrite the page's list box behind its back.
  if (std::getenv("SHEET_BENCH_PARTS")) {
    HWND ListBox = ::GetDlgItem(Page.GetSafeHwnd(), roamview::res::ServerList);
    const Clock::time_point Fill = Clock::now();
    ::SendMessage(ListBox, LB_RESETCONTENT, 0, 0);
    for (int I = 0; I < Capsules; ++I)
      ::SendMessage(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Capsule number"));
    std::printf("list box filled alone: %.2f ms\n", std::chrono::duration<double>(Clock::now() - Fill).count() * 1000);
    Codes.clear();
    // The page was the owner after the last round; the code for the information request has to
    // land in Codes.
    Client.SetOwner(Owner);
    const Clock::time_point Info = Clock::now();
    Client.RequestTapeInfo(1000);
    tavisk::testing::pumpUntil(10000, [] { return !Codes.empty(); });
    std::printf("tape information alone: %.2f ms\n", std::chrono::duration<double>(Clock::now() - Info).count() * 1000);
  }

  // The windows go while the client still exists, the client leaves before its server stops, and
  // the resource module and the machine's folder go once nothing above uses them.
  Sheet.DestroyWindow();
  Client.Disconnect();
  Server.stop();
  DestroyWindow(Owner);
  FreeLibrary(Resources);
  std::filesystem::remove_all(Root);
  return 0;
}
