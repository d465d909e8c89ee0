// The capsule page of this computer in a sheet of its own: the folder
// history on a first start and after a choice, capsule sets listed by
// name with the remembered one selected, resume at the stop position, the
// delete refused for the capsule open in the player, and the copy to the
// server; rendered to look at.
#include "roamview/sheet/local_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/store/tape_file.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace roamview::sheet {
namespace {

// Drives the local capsule page in a plain property sheet over a folder of capsule sets, with a
// scripted host for the player and the server. The fixture loads the resources, opens the profile
// and writes three sets before a page exists; open() then shows the page, and select() and click()
// send it the notifications a user would cause. The host notes what the page asks for. It answers
// a copy by posting a message to the owner window, so the outcome arrives only when click()
// dispatches the queue.
class ScriptedHost : public LocalCapsuleHost {
public:
  bool componentsReady() const override { return Ready; }
  // Always connected, so whether the forward button can be used depends on Ready and Mask alone.
  bool isConnected() const override { return true; }
  uint32_t functionMask() const override { return Mask; }
  void setOwner(HWND W) override { Owner = W; }
  // Returning true only says that the copy has started. The result follows as code 1400, with
  // UploadAnswer in the lParam.
  bool copyToServer(int32_t Quality, const std::string &Name, const std::string &Base) override {
    Upload = std::to_string(Quality) + " " + Name + " " + Base;
    ::PostMessage(Owner, PlayerMessageId(MsgSequenceStateChange), 1400, UploadAnswer);
    return true;
  }
  std::string openSource() const override { return Open; }
  void choosePlay(const ServerPlayChoice &C) override { Chosen = C; }
  std::string demoFolder() const override { return ""; }
  std::string documentsFolder() const override { return "C:\\Caps"; }
  std::optional<std::string> qualityCaption(int32_t) const override { return "Long Play"; }

  bool Ready = true;
  uint32_t Mask = 0x7F;
  HWND Owner = nullptr;
  std::string Upload, Open;
  LPARAM UploadAnswer = 1;
  // Stays empty until the page passes on a choice, so a test can tell "not called" from a wrong
  // choice.
  std::optional<ServerPlayChoice> Chosen;
};

class LocalPageTest : public tavisk::testing::TempMachineRoot {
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
    ASSERT_TRUE(CreateDirectory("C:\\Caps", nullptr));
    // Two sets share the name Bravo on purpose: only the path or the id, 7 or 9, tells them apart.
    makeSet("0001", "Bravo", 7);
    makeSet("0002", "Alpha", 8);
    makeSet("0003", "Bravo", 9);
  }
  void TearDown() override {
    // The window goes before its page, and the page before the profile it was given by reference.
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
  static void put(const std::string &Path) {
    HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    DWORD Put = 0;
    WriteFile(F, "MPEG", 4, &Put, nullptr);
    CloseHandle(F);
  }
  void makeSet(const std::string &Base, const std::string &Name, uint32_t Id) {
    roamview::TapeFileInfo Info;
    Info.TapeID = Id;
    Info.TapeName = Name;
    // Milliseconds: 3723 s, which is 1 h 2 min 3 s.
    Info.Length = 3723000;
    Info.Quality = 2;
    Info.Caption = "News TV";
    Info.RecDate = KavoDateParts{2026, 12, 1, 19, 30, 0, 0};
    Info.Memo = "Kept on this computer.";
    const std::string Path = "C:\\Caps\\" + Base;
    ASSERT_EQ(roamview::WriteTapeFile(Info, 4, 0, Path + ".SDB"), 0);
    for (const char *Extension : {".MPG", ".SSX", ".SCX"})
      put(Path + Extension);
  }
  void open() {
    Page.emplace(*Profile, Host);
    Sheet.AddPage(&*Page);
    ASSERT_TRUE(Sheet.Create());
  }
  HWND item(int Id) { return ::GetDlgItem(Page->GetSafeHwnd(), Id); }
  // The SendMessage runs the button's handler to its end, but the host's answer is only posted.
  // The loop therefore delivers the waiting sequence messages, and no others, before the test
  // looks at the result.
  void click(int Id) {
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(item(Id)));
    MSG Msg;
    const UINT Sequence = PlayerMessageId(MsgSequenceStateChange);
    while (::PeekMessage(&Msg, Page->GetSafeHwnd(), Sequence, Sequence, PM_REMOVE))
      ::DispatchMessage(&Msg);
  }
  // LB_SETCURSEL does not notify the parent, so the page is told of the new selection separately.
  void select(int Index) {
    ::SendMessage(item(res::LocalList), LB_SETCURSEL, WPARAM(Index), 0);
    Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::LocalList, LBN_SELCHANGE), LPARAM(item(res::LocalList)));
  }
  std::vector<std::string> names() {
    std::vector<std::string> Out;
    for (const LocalCapsule &C : Page->listed())
      Out.push_back(C.Name);
    return Out;
  }
  // Gives -1 (LB_ERR) when nothing is selected.
  int selected() { return int(::SendMessage(item(res::LocalList), LB_GETCURSEL, 0, 0)); }
  // Taking the boxes also clears them, so a second call reports only what was shown since the
  // first.
  std::string lastBox() {
    const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    return Boxes.empty() ? std::string() : Boxes.back().Text;
  }
  void render(const std::string &Name) {
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Sheet.GetSafeHwnd(), rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Sheet.GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }

  HINSTANCE Resources = nullptr, Previous = nullptr;
  std::optional<RegistryReserveProfile> Profile;
  ScriptedHost Host;
  CPropertySheet Sheet{"Video Capsules Operation"};
  std::optional<CLocalPage> Page;
};

TEST_F(LocalPageTest, AFirstStartListsTheDocumentsFolderByNameWithTheRememberedCapsule) {
  // The remembered entry names the second Bravo by its path without extension, so choosing by name
  // alone could pick the wrong set.
  ASSERT_TRUE(Profile->writeText("CapsuleInfo", "<C:\\Caps\\0003>12/18/2026 20:00\\001:02:03 "));
  open();
  EXPECT_EQ(Profile->text("DIR0"), "C:\\Caps");
  EXPECT_EQ(::SendMessage(item(res::LocalFolders), CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Bravo", "Bravo"}));
  // Stops here when nothing is selected, since -1 cast to size_t would index far outside the list.
  // Index 0 is Alpha and would be wrong too.
  ASSERT_GE(selected(), 1);
  EXPECT_EQ(Page->listed()[size_t(selected())].Path, "C:\\Caps\\0003.SDB");
  EXPECT_EQ(Page->infoView().values()[6], "001:02:03");
  EXPECT_EQ(Page->infoView().values()[4], "Long Play");
  EXPECT_TRUE(::IsWindowEnabled(item(res::LocalResumeButton)));
  render("local-page.png");
  click(res::LocalResumeButton);
  ASSERT_TRUE(Host.Chosen);
  // The stop position 001:02:03 in seconds: 3600 + 120 + 3.
  EXPECT_EQ(Host.Chosen->SavedPosition, 3723);
  EXPECT_EQ(Host.Chosen->SourceName, "C:\\Caps\\0003");
  // Id 9 belongs to set 0003; the other Bravo would give 7.
  EXPECT_EQ(Host.Chosen->CapsuleId, 9);
}

TEST_F(LocalPageTest, ChoosingTheThirdFolderMakesItTheMostRecent) {
  // These folders hold no capsules, and the first of them heads the history, so the page opens
  // with an empty list and its play button disabled.
  for (const char *Folder : {"C:\\Caps\\0001", "C:\\Caps\\0002", "C:\\Caps\\0003", "C:\\Caps\\0004"})
    ASSERT_TRUE(CreateDirectory(Folder, nullptr));
  const std::vector<std::string> Before = {"C:\\Caps\\0001", "C:\\Caps\\0002", "C:\\Caps", "C:\\Caps\\0003",
                                           "C:\\Caps\\0004"};
  for (int I = 0; I < 5; ++I)
    ASSERT_TRUE(Profile->writeText("DIR" + std::to_string(I), Before[size_t(I)]));
  open();
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(::IsWindowEnabled(item(res::LocalPlayButton)));
  ::SendMessage(item(res::LocalFolders), CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL sends no notification either, so the end of the selection is reported by hand and
  // makes the page list the chosen folder.
  Page->SendMessage(WM_COMMAND, MAKEWPARAM(res::LocalFolders, CBN_SELENDOK), LPARAM(item(res::LocalFolders)));
  EXPECT_EQ(names().size(), 3u);
  Sheet.DestroyWindow();
  // The third folder moves to the front, the first two slide down by one, and the last two stay
  // where they were.
  const std::vector<std::string> After = {"C:\\Caps", "C:\\Caps\\0001", "C:\\Caps\\0002", "C:\\Caps\\0003",
                                          "C:\\Caps\\0004"};
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(Profile->text("DIR" + std::to_string(I)), After[size_t(I)]) << I;
}

TEST_F(LocalPageTest, TheCapsuleOpenInThePlayerIsNotDeleted) {
  // The player names its open capsule by the path without extension. Set 0002 is Alpha, which
  // sorts to index 0.
  Host.Open = "C:\\Caps\\0002";
  open();
  select(0); // Alpha, open in the player
  // Queued before the click, because the dialog runs inside it. The driver confirms with OK, so
  // the refusal has to come from the check for the open capsule and not from a cancelled dialog.
  tavisk::user::testing::queueDialogDriver(res::DeleteCapsuleDialog, [](HWND Dialog) {
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(Dialog, res::DeleteCapsuleKeep)));
    ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  click(res::LocalDeleteButton);
  EXPECT_NE(lastBox().find("(Nmb1116)"), std::string::npos);
  EXPECT_NE(GetFileAttributes("C:\\Caps\\0002.MPG"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(names().size(), 3u);

  select(1);
  // The path is copied before the delete, as the entry at index 1 is another capsule or gone
  // afterwards. Either Bravo will do here.
  const std::string Gone = Page->listed()[1].Path;
  tavisk::user::testing::queueDialogDriver(res::DeleteCapsuleDialog,
                                           [](HWND Dialog) { ::SendMessage(Dialog, WM_COMMAND, IDOK, 0); });
  click(res::LocalDeleteButton);
  // No box this time; the refusal's box was already taken by the earlier call.
  EXPECT_TRUE(lastBox().empty());
  EXPECT_EQ(GetFileAttributes(Gone.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Bravo"}));
}

TEST_F(LocalPageTest, TheCopyToTheServerNeedsItsFunctionAndReportsAFullServer) {
  Host.Ready = false;
  open();
  EXPECT_FALSE(::IsWindowVisible(item(res::LocalForwardButton))) << "hidden without the player's components";
  Sheet.DestroyWindow();
  Page.reset();

  Host.Ready = true;
  // 0x0F has the four lowest bits set but not 0x10, while 0x1F further down adds it. The button is
  // thus seen disabled and then enabled with the connection unchanged.
  Host.Mask = 0x0F;
  CPropertySheet Other("Video Capsules Operation");
  CLocalPage Second(*Profile, Host);
  Other.AddPage(&Second);
  ASSERT_TRUE(Other.Create());
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Second.GetSafeHwnd(), res::LocalForwardButton))) << "no 0x10";
  // Second is declared after its sheet and so destroyed before it; closing the window here means
  // no page window is left at that point.
  Other.DestroyWindow();

  Host.Mask = 0x1F;
  // An answer of 0 makes the copy end in the message for a full server, although copyToServer
  // itself returned true.
  Host.UploadAnswer = 0;
  open();
  select(0);
  EXPECT_TRUE(::IsWindowEnabled(item(res::LocalForwardButton)));
  click(res::LocalForwardButton);
  // Quality 2 and the name come from the set's tape file, and the path is passed without an
  // extension.
  EXPECT_EQ(Host.Upload, "2 Alpha C:\\Caps\\0002");
  EXPECT_NE(lastBox().find("(Nmb1111)"), std::string::npos);
  // The posted 1400 has been handled by now, so the page must have left its waiting state after
  // the failed copy too.
  EXPECT_FALSE(Page->waiting());
}

} // namespace
} // namespace roamview::sheet
