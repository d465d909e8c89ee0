// The server capsule page in a sheet of its own against a scripted server:
// the cabinets and the capsules its function mask lists, the remembered
// capsule selected first with its information and resume position, the
// 30-second wait on the test clock, the destination folder's checks and
// base name, the delete question, and playing a capsule (a hostile host
// name stays inside the temporary folder, a growing capsule of unknown
// quality has no length); rendered to look at.
#include "roamview/sheet/server_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace roamview::sheet {
namespace {

using tavisk::user::testing::queueDialogDriver;

// The server and the application as the page sees them. Requests answer
// with their completion code at once unless Silent is set.
class ScriptedServer : public ServerCapsuleLink {
public:
  bool isConnected() const override { return true; }
  uint32_t functionMask() const override { return Mask; }
  std::string hostName() const override { return Host; }
  void setOwner(HWND W) override { Owner = W; }
  std::vector<std::string> cabinets() const override { return {"1 N=Films", "2 N=News"}; }
  std::vector<std::string> capsules() const override {
    // Each key begins with the capsule's id and its cabinet, and a * as its third part marks a
    // capsule still being recorded. Capsule 21 belongs to cabinet 2, so it is absent from the
    // lists checked for the first cabinet.
    return {"11 1 N N=Old film", "12 1 * N=Film now recording", "13 1 N N=Remembered film", "21 2 N N=Morning news"};
  }
  // Details serves as a template for the reply: the id is the one last passed to requestTapeInfo,
  // and an id absent from Names, such as 21, gets an empty name.
  CapsuleDetails capsuleInfo() const override {
    CapsuleDetails D = Details;
    D.Id = Asked;
    D.Name = Names.count(Asked) ? Names.at(Asked) : "";
    return D;
  }
  // The id is noted before the answer goes out, because capsuleInfo builds its reply from it. The
  // answer is posted, not sent, so the page handles it only when pump dispatches it, after this
  // call has returned.
  bool requestTapeInfo(int32_t Id) override {
    Asked = Id;
    answer(1002, 1);
    return true;
  }
  bool openForPlay(int32_t Id) override {
    Played = Id;
    answer(1004, 1);
    return true;
  }
  bool deleteCapsule(int32_t Id, bool Whole) override {
    DeletedId = Id;
    DeletedWhole = Whole;
    answer(1200, 1);
    return true;
  }
  bool copyFromServer(int32_t Id, const std::string &Base) override {
    CopiedId = Id;
    CopiedTo = Base;
    answer(1401, 1);
    return true;
  }
  bool refreshLists() override {
    ++Refreshes;
    answer(1001, 1);
    return true;
  }
  bool reconnect() override { return true; }
  void disconnect() override {}
  std::string tempFolder() const override { return "C:\\Temp\\"; }
  std::string profileString(const std::string &Entry) const override {
    return Profile.count(Entry) ? Profile.at(Entry) : "";
  }
  std::string defaultDestination() const override { return "C:\\Users\\User\\Documents"; }
  std::optional<std::string> qualityCaption(int32_t Q) const override {
    return Q == 1 ? std::optional<std::string>("Standard") : std::nullopt;
  }
  uint32_t qualityBitRate(int32_t Q) const override { return Q == 1 ? 4000000 : 0; }
  bool choosePlay(const ServerPlayChoice &Choice) override {
    Chosen = Choice;
    return false;
  }
  void forgetServerSource() override {}

  // With Silent set the request still returns true but no completion follows, which is the state
  // the 30-second wait is there to end.
  void answer(int Code, intptr_t Value) {
    if (!Silent)
      ::PostMessage(Owner, PlayerMessageId(MsgSequenceStateChange), WPARAM(Code), LPARAM(Value));
  }

  uint32_t Mask = 0x7F;
  std::string Host = "DEN";
  HWND Owner = nullptr;
  bool Silent = false;
  int32_t Asked = 0, Played = 0, DeletedId = 0, CopiedId = 0;
  // Starts as true so that the false checked after a delete can only have come from deleteCapsule.
  bool DeletedWhole = true;
  int Refreshes = 0;
  std::string CopiedTo;
  std::map<std::string, std::string> Profile;
  std::map<int32_t, std::string> Names{{11, "Old film"}, {12, "Film now recording"}, {13, "Remembered film"}};
  // The tests depend on these values: 3723000 ms is shown as 001:02:03, 21:05 as 09:05 PM, and the
  // sizes 5000000 and 30000 decide whether a copy fits on the small drive.
  CapsuleDetails Details{0, "", 2026, 12, 17, 21, 5, 0, 5000000, 30000, 3723000, 1, 3, "News TV",
                         0, 0, "A film about the sea."};
  std::optional<ServerPlayChoice> Chosen;
};

// A window procedure has no object to work from, so the replaced procedure and the recorded codes
// are kept at namespace scope. TearDown clears the first and open the second, so nothing passes
// from one test to the next.
WNDPROC ServerSheetProc = nullptr;
std::vector<WPARAM> ServerSheetCodes;
// Notes the code of each state message that reaches the sheet, then passes every message on, so
// the sheet behaves as it would without the recorder.
LRESULT CALLBACK recordServerSheet(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == PlayerMessageId(MsgSequenceStateChange))
    ServerSheetCodes.push_back(Wp);
  return CallWindowProc(ServerSheetProc, W, Message, Wp, Lp);
}

class ServerPageTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    // The handle in use is kept before the switch so that TearDown can put it back. The switch
    // must come before open, since the page's dialog template and texts are looked up through it.
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    ASSERT_TRUE(tavisk::kernel::setMachineLanguage(0x0409));
    tavisk::kernel::resetMessageBoxes();
    // The remembered capsule: the local name in angle brackets, the time it was stopped, a
    // backslash and the position reached. The name joins tempFolder, Host and the id in
    // parentheses, so a test that changes Host no longer matches this entry.
    Server.Profile["CapsuleInfo"] = "<C:\\Temp\\DEN (13)>12/18/2026 20:00\\000:42:10 ";
  }
  // The order matters: the sheet is destroyed before the page because it holds a pointer to it,
  // and the resource library is freed only when no window is left to use it.
  void TearDown() override {
    if (Sheet.GetSafeHwnd()) {
      if (ServerSheetProc)
        ::SetWindowLongPtr(Sheet.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ServerSheetProc));
      Sheet.DestroyWindow();
    }
    ServerSheetProc = nullptr;
    Page.reset();
    tavisk::kernel::clearTestMonotonicClock();
    // When the library did not load, SetUp stopped before switching the handle, so there is
    // nothing to restore.
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // A test that wants another mask, host or profile for the first list sets it before this call.
  // The recorder is put in after Create but before pump, so answers posted during creation are
  // dispatched with it in place.
  void open() {
    Page.emplace(Server);
    Sheet.AddPage(&*Page);
    ASSERT_TRUE(Sheet.Create());
    ServerSheetCodes.clear();
    ServerSheetProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(Sheet.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordServerSheet)));
    pump();
  }
  // Dispatches state, timer and command messages until a whole round finds none. Handling one
  // message may post another of a kind already looked at, hence the rounds; the limit of 50 ends
  // them if new messages keep coming.
  void pump() {
    MSG Msg;
    const UINT Sequence = PlayerMessageId(MsgSequenceStateChange);
    for (int Round = 0; Round < 50; ++Round) {
      bool Any = false;
      for (UINT M : {Sequence, UINT(WM_TIMER), UINT(WM_COMMAND)})
        while (::PeekMessage(&Msg, nullptr, M, M, PM_REMOVE)) {
          ::DispatchMessage(&Msg);
          Any = true;
        }
      if (!Any)
        return;
    }
  }
  HWND item(int Id) { return ::GetDlgItem(Page->GetSafeHwnd(), Id); }
  // The command goes straight to the page, so a disabled button would not stop it; tests ask
  // enabled separately. The pump afterwards delivers the server's answer, so the outcome can be
  // checked on return.
  void click(int Id) {
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(item(Id)));
    pump();
  }
  void select(int Index) {
    ::SendMessage(item(res::ServerList), LB_SETCURSEL, WPARAM(Index), 0);
    // LB_SETCURSEL does not notify the parent, so the selection change has to be sent by hand.
    // Index counts rows of the list as shown, which depends on the mask.
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::ServerList, LBN_SELCHANGE), LPARAM(item(res::ServerList)));
    pump();
  }
  std::vector<std::string> listed() {
    std::vector<std::string> Names;
    for (const CapsuleEntry &E : Page->listed())
      Names.push_back(E.Name);
    return Names;
  }
  bool enabled(int Id) { return ::IsWindowEnabled(item(Id)) != FALSE; }
  // A null Window means the sheet. The picture goes into the test's own root, and a second copy
  // goes to the folder named by TAVISK_KEEP_PNG when that is set.
  void render(const std::string &Name, HWND Window = nullptr) {
    Window = Window ? Window : Sheet.GetSafeHwnd();
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Window, rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Window, std::string(Keep) + "/" + Name);
  }
  // Takes the boxes shown so far, so the next call reports only newer ones; an empty string means
  // none was shown.
  std::string lastBox() {
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    return Boxes.empty() ? std::string() : Boxes.back().Text;
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  // Declared ahead of the page that is built on it, so it also outlives the page. The page itself
  // is optional because it can only be made once SetUp has switched the resources.
  ScriptedServer Server;
  CPropertySheet Sheet{"Video Capsules Operation"};
  std::optional<CServerPage> Page;
};

TEST_F(ServerPageTest, TheMaskDecidesTheListAndTheRememberedCapsuleIsShown) {
  // Without 0x02 capsule 12 stays off the list; the mask 0x03 further down brings it in but lacks
  // 0x08, which the forward button needs.
  Server.Mask = 0x01 | 0x08;
  open();
  EXPECT_EQ(listed(), (std::vector<std::string>{"Old film", "Remembered film"})) << "no capsule being recorded";
  EXPECT_TRUE(Page->ready());
  EXPECT_EQ(Server.Asked, 13) << "the capsule with a resume entry";
  const auto &Shown = Page->infoView().values();
  EXPECT_EQ(Shown[0], "Remembered film");
  EXPECT_EQ(Shown[1], "12/17/2026  09:05 PM");
  EXPECT_EQ(Shown[2], "001:02:03");
  EXPECT_EQ(Shown[3], "Ch 3 News TV");
  EXPECT_EQ(Shown[4], "Standard");
  EXPECT_EQ(Shown[5], "12/18/2026 20:00");
  EXPECT_EQ(Shown[6], "000:42:10");
  EXPECT_TRUE(enabled(res::ServerResumeButton));
  EXPECT_TRUE(enabled(res::ServerForwardButton));
  render("server-page.png");

  Server.Mask = 0x03;
  ::SendMessage(item(res::ServerCabinets), CB_SETCURSEL, 0, 0);
  // The new mask shows only once the list is built again, and CB_SETCURSEL sends no notification
  // of its own, so the cabinet change is sent by hand.
  Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::ServerCabinets, CBN_SELCHANGE), LPARAM(item(res::ServerCabinets)));
  pump();
  EXPECT_EQ(listed(), (std::vector<std::string>{"Old film", "Film now recording", "Remembered film"}));
  EXPECT_FALSE(enabled(res::ServerForwardButton)) << "the server lacks 0x08";
  select(1);
  EXPECT_FALSE(enabled(res::ServerDeleteButton)) << "a capsule being recorded";
  EXPECT_TRUE(enabled(res::ServerPlayButton));
}

TEST_F(ServerPageTest, ThirtySecondsWithoutAnAnswerMakeThePageReadyAndTellTheSheet) {
  open();
  // Stopped only after open, whose own request has been answered by then. From here time moves
  // only by the steps below.
  tavisk::kernel::setMonotonicClockRate(0);
  Server.Silent = true;
  select(0);
  EXPECT_FALSE(Page->ready());
  // Steps are in nanoseconds: 29999 times 1000000 is 29.999 seconds, and the next step adds the
  // last millisecond to reach 30.
  tavisk::kernel::stepMonotonicClock(29999LL * 1000000);
  pump();
  EXPECT_FALSE(Page->ready());
  tavisk::kernel::stepMonotonicClock(1000000);
  pump();
  EXPECT_TRUE(Page->ready());
  // Exactly one code, so the answers to the opening requests stayed with the page and were not
  // passed to the sheet.
  EXPECT_EQ(ServerSheetCodes, (std::vector<WPARAM>{2003}));
}

TEST_F(ServerPageTest, ACopyHereChecksTheFolderAndTakesTheFirstFreeNumber) {
  open();
  Server.Profile["DIR0"] = "C:\\Missing";
  click(res::ServerForwardButton);
  EXPECT_NE(lastBox().find("(Nmb1115) Cannot find writeable folder \n\n 'C:\\Missing'"), std::string::npos);
  EXPECT_TRUE(Page->ready());

  tavisk::kernel::DriveDefinition Small;
  Small.Letter = 'D';
  Small.HostFolder = "drives/D";
  // 8 MiB is 8,388,608 bytes, while the copy asks for 5,030,000 plus 4,194,304, which is
  // 9,224,304.
  Small.Capacity = 8 * 1048576;
  ASSERT_EQ(tavisk::kernel::defineDrive(Small), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(CreateDirectory("D:\\Capsules", nullptr));
  Server.Profile["DIR0"] = "D:\\Capsules";
  click(res::ServerForwardButton); // 5,000,000 + 30,000 + 4 MiB do not fit in 8 MiB
  EXPECT_NE(lastBox().find("(Nmb1106)"), std::string::npos);
  // Still the starting value, so neither refused folder led to a copy request.
  EXPECT_EQ(Server.CopiedId, 0);

  ASSERT_TRUE(CreateDirectory("C:\\Capsules", nullptr));
  // One file is enough to take a number, whatever its extension: 0001 is taken by a tape file and
  // 0002 by a movie, so the copy gets 0003.
  std::ofstream(rootHostPath() + "/drives/C/Capsules/0001.SDB") << "x";
  std::ofstream(rootHostPath() + "/drives/C/Capsules/0002.MPG") << "x";
  Server.Profile["DIR0"] = "C:\\Capsules";
  click(res::ServerForwardButton);
  EXPECT_TRUE(lastBox().empty());
  EXPECT_EQ(Server.CopiedId, 13);
  EXPECT_EQ(Server.CopiedTo, "C:\\Capsules\\0003");
  EXPECT_TRUE(Page->ready());
}

TEST_F(ServerPageTest, DeleteAsksAndAKeptBoxDeletesTheMovieOnly) {
  open();
  // Queued before the click, because the click does not return until the question is closed.
  queueDialogDriver(res::DeleteCapsuleDialog, [this](HWND Dialog) {
    char Text[512] = "";
    ::GetDlgItemText(Dialog, res::DeleteCapsuleText, Text, sizeof Text);
    EXPECT_NE(std::string(Text).find("Video Capsule name :  'Remembered film'"), std::string::npos) << Text;
    ::CheckDlgButton(Dialog, res::DeleteCapsuleKeep, BST_CHECKED);
    render("delete-capsule.png", Dialog);
    ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  // Opening the page may already have refreshed the lists, so only the difference is checked.
  const int Before = Server.Refreshes;
  click(res::ServerDeleteButton);
  EXPECT_EQ(Server.DeletedId, 13);
  EXPECT_FALSE(Server.DeletedWhole);
  EXPECT_EQ(Server.Refreshes, Before + 1) << "the lists are refreshed after a delete";
}

TEST_F(ServerPageTest, PlayingKeepsTheLocalNameInsideTheTemporaryFolder) {
  Server.Host = "..\\..\\Windows\\evil";
  // With no remembered entry the first capsule, 11, is selected and the saved position is 0.
  Server.Profile.clear();
  open();
  click(res::ServerPlayButton);
  ASSERT_TRUE(Server.Chosen);
  // Each backslash of the host name has become an underscore, so the dots that remain cannot lead
  // out of the folder.
  EXPECT_EQ(Server.Chosen->SourceName, "C:\\Temp\\.._.._Windows_evil (11)");
  EXPECT_EQ(Server.Chosen->SavedPosition, 0);
  EXPECT_EQ(Server.Played, 11);

  // A growing capsule of a quality the table does not know.
  Server.Details.Quality = 9;
  // Set before the selection, since the page asks for the details when a capsule is selected. For
  // a capsule being recorded this size is used in place of the 5000000.
  Server.Details.AssignedMovieSize = 123456789;
  select(1);
  click(res::ServerPlayButton);
  EXPECT_TRUE(Server.Chosen->RecordingNow);
  EXPECT_EQ(Server.Chosen->MovieSize, 123456789);
  // The bit rate of an unknown quality is 0, so no length can be worked out from the size.
  EXPECT_EQ(Server.Chosen->LengthMs, 0);
  EXPECT_EQ(Page->infoView().values()[4], "Unknown");
}

TEST_F(ServerPageTest, ResumeStartsAtTheStopPosition) {
  open();
  click(res::ServerResumeButton);
  ASSERT_TRUE(Server.Chosen);
  // The remembered 000:42:10 in seconds, 2530.
  EXPECT_EQ(Server.Chosen->SavedPosition, 42 * 60 + 10);
  EXPECT_EQ(Server.Chosen->SourceName, "C:\\Temp\\DEN (13)");
}

} // namespace
} // namespace roamview::sheet
