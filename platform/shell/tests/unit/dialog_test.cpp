// File and folder dialogs answered from scripts, and help calls.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/shell/shell.h"
#include "platform/shell/testing.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>

using namespace tavisk::user::test;
namespace st = tavisk::shell::testing;

namespace {

// Runs the file dialogs, the folder browser and the help calls without a user. A test queues
// answers, makes the call, then checks the return value, the caller's buffers and the records it
// takes back. A refused answer makes the dialog go on to the next one, and a dialog that finds no
// answer left ends as cancelled. SetUp resets the records and message boxes and makes C:\Work\Sub
// and C:\Work\old.mpg, the paths the existence rules are tried on.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    st::resetShellRecords();
    tavisk::kernel::resetMessageBoxes();
    std::filesystem::create_directories(host("C:\\Work\\Sub"));
    std::ofstream(host("C:\\Work\\old.mpg")) << "x";
  }
  static std::string host(const char *Suite) {
    return *tavisk::kernel::hostPathFromSuitePath(Suite);
  }

  // Serves the open dialogs too. The record only points at Buffer, so the caller's array must live
  // as long as the record is used; Size is the whole array with room for the NUL.
  OPENFILENAME saveRecord(char *Buffer, DWORD Size, DWORD Flags) {
    OPENFILENAME O{};
    O.lStructSize = sizeof O;
    // Labels and patterns alternate, each ended by a NUL. The literal's own closing NUL follows
    // the last written one and makes the double NUL that ends the list.
    O.lpstrFilter = "MPEG (*.mpg)\0*.mpg\0All Files (*.*)\0*.*\0";
    O.lpstrFile = Buffer;
    O.nMaxFile = Size;
    O.lpstrInitialDir = "C:\\Work";
    O.lpstrTitle = "Export";
    O.lpstrDefExt = "mpg";
    O.Flags = Flags;
    return O;
  }
};

TEST_F(DialogTest, SaveDialogAddsTheExtensionAndAsksBeforeOverwriting) {
  char File[MAX_PATH] = "capsule";
  char Title[MAX_PATH] = {};
  OPENFILENAME O = saveRecord(File, sizeof File, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  O.lpstrFileTitle = Title;
  O.nMaxFileTitle = sizeof Title;
  // "old" exists as old.mpg: the user says no, then picks a new name.
  st::queueDialogAnswer("old");
  // A full path with its own extension: neither the initial folder nor the default extension is
  // added to it.
  st::queueDialogAnswer("C:\\Work\\Sub\\new.MPG");
  tavisk::kernel::queueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(GetSaveFileName(&O));
  EXPECT_STREQ(File, "C:\\Work\\Sub\\new.MPG");
  EXPECT_STREQ(Title, "new.MPG");
  // Both offsets are indexes into File. "C:\Work\Sub\" has 12 characters, so the name starts at
  // 12, and the extension starts at 16, just after the dot.
  EXPECT_EQ(O.nFileOffset, std::strlen("C:\\Work\\Sub\\"));
  EXPECT_EQ(O.nFileExtension, std::strlen("C:\\Work\\Sub\\new."));
  // The extension is compared without regard to case, so MPG does not differ from the default mpg.
  EXPECT_EQ(O.Flags & OFN_EXTENSIONDIFFERENT, 0u);
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  std::vector<tavisk::kernel::ShownMessageBox> Boxes = tavisk::kernel::takeShownMessageBoxes();
  // Only "old" led to a question; the second answer names a file that does not exist yet.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("C:\\Work\\old.mpg already exists"), std::string::npos);
  EXPECT_EQ(Boxes[0].Caption, "Export");

  std::vector<st::DialogRecord> Shown = st::takeDialogs();
  // Two answers but one record: the refused overwrite went on within the same dialog.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Kind, st::DialogKind::Save);
  EXPECT_EQ(Shown[0].Title, "Export");
  // This is the folder the dialog started in, not the one of the file finally chosen.
  EXPECT_EQ(Shown[0].Folder, "C:\\Work");
  EXPECT_EQ(Shown[0].Filter, "MPEG (*.mpg)|*.mpg|All Files (*.*)|*.*");
  EXPECT_EQ(Shown[0].Name, "C:\\Work\\Sub\\new.MPG");
}

TEST_F(DialogTest, OverwriteAcceptedTakesTheExistingFile) {
  char File[MAX_PATH] = "";
  OPENFILENAME O = saveRecord(File, sizeof File, OFN_OVERWRITEPROMPT);
  st::queueDialogAnswer("old.mpg");
  tavisk::kernel::queueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(GetSaveFileName(&O));
  EXPECT_STREQ(File, "C:\\Work\\old.mpg");
}

TEST_F(DialogTest, OpenDialogMustExistRules) {
  struct Case {
    const char *Answer;
    DWORD Flags;
    bool Taken;
  };
  // The middle cases separate the two flags. none.mpg lies in an existing folder, so
  // OFN_FILEMUSTEXIST refuses it while OFN_PATHMUSTEXIST, which looks only at the folder, takes
  // it. With no flag even a missing folder passes.
  const Case Cases[] = {
      {"C:\\Work\\old.mpg", OFN_FILEMUSTEXIST, true},
      {"C:\\Work\\none.mpg", OFN_FILEMUSTEXIST, false},
      {"C:\\Nowhere\\a.mpg", OFN_PATHMUSTEXIST, false},
      {"C:\\Work\\none.mpg", OFN_PATHMUSTEXIST, true},
      {"C:\\Nowhere\\a.mpg", 0, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Answer);
    // A new buffer for each case, so that no earlier answer is left in it as the starting name.
    char File[MAX_PATH] = "";
    OPENFILENAME O = saveRecord(File, sizeof File, C.Flags);
    st::queueDialogAnswer(C.Answer);
    EXPECT_EQ(GetOpenFileName(&O), C.Taken ? TRUE : FALSE);
    if (C.Taken) {
      EXPECT_STREQ(File, C.Answer);
    }
    // A refusal shows the dialog's message and, with no answer left, ends
    // as a cancel: no error.
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), C.Taken ? 0u : 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
  }
}

TEST_F(DialogTest, CancelAndBadRecordsAndSmallBuffers) {
  char File[MAX_PATH] = "keep";
  OPENFILENAME O = saveRecord(File, sizeof File, 0);
  // No value stands for the user's cancel. The call returns FALSE, as a failure does, and only the
  // zero extended error tells them apart; the caller's text stays as it was.
  st::queueDialogAnswer(std::nullopt);
  EXPECT_FALSE(GetOpenFileName(&O));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(File, "keep");
  EXPECT_TRUE(st::takeDialogs().at(0).Cancelled);

  // No answer is queued here, yet the result is an error and not a cancel: the size is checked
  // before the dialog asks for an answer.
  O.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileName(&O));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

  // C:\Work\old.mpg needs 16 bytes with its NUL.
  char Small[10] = {};
  // Built anew, which also puts back the right structure size.
  O = saveRecord(Small, sizeof Small, 0);
  st::queueDialogAnswer("C:\\Work\\old.mpg");
  EXPECT_FALSE(GetOpenFileName(&O));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // When the buffer is too small, its first two bytes hold the size needed instead of text: 15
  // characters and the NUL make 16.
  WORD Needed = 0;
  std::memcpy(&Needed, Small, sizeof Needed);
  EXPECT_EQ(Needed, 16);
  EXPECT_FALSE(GetOpenFileName(&O)); // no answer left: cancelled
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// A callback that keeps the choice on fixed drives, as a page that keeps
// recordings on local disks does, and starts on a folder.
int CALLBACK fixedDrivesOnly(HWND Window, UINT Message, LPARAM Param, LPARAM Data) {
  // Data is the lParam of the BROWSEINFO, here the test's vector. Each message is noted before it
  // is handled, so the vector shows the full sequence.
  auto *Seen = reinterpret_cast<std::vector<UINT> *>(Data);
  Seen->push_back(Message);
  if (Message == BFFM_INITIALIZED)
    SendMessage(Window, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>("C:\\Work"));
  if (Message == BFFM_SELCHANGED) {
    char Path[MAX_PATH];
    // Path is read only if the conversion worked, since && stops before it otherwise. The first
    // three characters are the drive root, "D:\" for "D:\Movies", the form GetDriveType expects.
    BOOL Fixed = SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(Param), Path) &&
                 GetDriveType(std::string(Path, 3).c_str()) == DRIVE_FIXED;
    // The state travels in the last parameter: zero disables OK, and that is how the callback
    // refuses a folder.
    SendMessage(Window, BFFM_ENABLEOK, 0, Fixed);
  }
  if (Message == BFFM_VALIDATEFAILED)
    return 1; // stay open
  // Only for BFFM_VALIDATEFAILED does the return value decide anything; zero there would let the
  // browser close.
  return 0;
}

TEST_F(DialogTest, FolderBrowserRestrictedToFixedDrivesAnswersFromScripts) {
  tavisk::kernel::DriveDefinition Cd;
  Cd.Letter = 'D';
  Cd.HostFolder = testRoot() + "/drives/D";
  Cd.Type = DRIVE_CDROM;
  // The folder really exists, so its refusal below can come only from the drive type and not from
  // validation.
  std::filesystem::create_directories(Cd.HostFolder + "/Movies");
  ASSERT_EQ(tavisk::kernel::defineDrive(Cd), static_cast<DWORD>(ERROR_SUCCESS));

  // The browser only borrows its root: the list stays ours, and alive for
  // as long as Info names it (the cancelled run at the end included).
  LPITEMIDLIST RootList = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &RootList), S_OK);
  const std::unique_ptr<ITEMIDLIST, void (*)(LPITEMIDLIST)> Root(RootList, ILFree);
  std::vector<UINT> Seen;
  char Name[MAX_PATH] = {};
  BROWSEINFO Info{};
  Info.pidlRoot = Root.get();
  Info.pszDisplayName = Name;
  Info.lpszTitle = "Select the folder";
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE | BIF_VALIDATE;
  Info.lpfn = fixedDrivesOnly;
  Info.lParam = reinterpret_cast<LPARAM>(&Seen);

  // The CD-ROM folder is refused by the callback, a missing folder fails
  // validation (the callback keeps the browser open), then a fixed folder.
  st::queueDialogAnswer("D:\\Movies");
  st::queueDialogAnswer("C:\\NotThere");
  // The closing backslash is dropped from the resulting path, and the display name is the last
  // part alone.
  st::queueDialogAnswer("C:\\Work\\Sub\\");
  LPITEMIDLIST Chosen = SHBrowseForFolder(&Info);
  ASSERT_NE(Chosen, nullptr);
  char Path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDList(Chosen, Path));
  EXPECT_STREQ(Path, "C:\\Work\\Sub");
  EXPECT_STREQ(Name, "Sub");
  // One BFFM_INITIALIZED for three answers shows that the browser stayed open throughout. The
  // failed validation comes before the last selection change, the one for the folder that is
  // returned.
  const std::vector<UINT> Expected = {BFFM_INITIALIZED, BFFM_SELCHANGED, BFFM_SELCHANGED,
                                      BFFM_VALIDATEFAILED, BFFM_SELCHANGED};
  EXPECT_EQ(Seen, Expected);

  LPMALLOC Malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&Malloc), S_OK);
  // The returned list belongs to the caller and goes back through the shell's allocator.
  Malloc->Free(Chosen);

  std::vector<st::DialogRecord> Shown = st::takeDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Kind, st::DialogKind::Folder);
  EXPECT_EQ(Shown[0].Title, "Select the folder");
  EXPECT_EQ(Shown[0].Name, "C:\\Work\\Sub");

  // Cancel, and lists that are not ours.
  st::queueDialogAnswer(std::nullopt);
  // Info still points at Seen, so this run may add messages to it; the sequence is therefore
  // compared before this call.
  EXPECT_EQ(SHBrowseForFolder(&Info), nullptr);
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, Path));
  const BYTE Foreign[8] = {8, 0, 'a', 'b', 'c', 'd', 0, 0};
  EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(Foreign), Path));
}

TEST_F(DialogTest, ValidationRefusalEndsTheBrowserWithoutAChoice) {
  BROWSEINFO Info{};
  Info.ulFlags = BIF_VALIDATE | BIF_EDITBOX;
  // Returning zero for the failed validation closes the browser at the first answer. The second
  // answer is a valid folder, so a browser that went on would have returned it.
  Info.lpfn = [](HWND, UINT, LPARAM, LPARAM) -> int { return 0; };
  st::queueDialogAnswer("C:\\NotThere");
  st::queueDialogAnswer("C:\\Work");
  EXPECT_EQ(SHBrowseForFolder(&Info), nullptr);
  EXPECT_TRUE(st::takeDialogs().at(0).Cancelled);
}

TEST_F(DialogTest, HelpCallsAreRecorded) {
  HtmlHelp(nullptr, "C:\\Suite\\viewer.chm", HH_HELP_CONTEXT, 2001);
  HtmlHelp(nullptr, "C:\\Suite\\viewer.chm", HH_DISPLAY_TOPIC, 0);
  // For HH_DISPLAY_TOPIC the last argument is a pointer to the topic's name, while HH_HELP_CONTEXT
  // takes a number there. Zero, as in the call before, is recorded as an empty topic.
  HtmlHelp(nullptr, "C:\\Suite\\viewer.chm", HH_DISPLAY_TOPIC,
           reinterpret_cast<DWORD_PTR>("intro.htm"));
  HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_TRUE(WinHelp(nullptr, "C:\\Suite\\old.hlp", HELP_CONTEXT, 0x20080));
  EXPECT_TRUE(WinHelp(nullptr, "C:\\Suite\\old.hlp", HELP_QUIT, 0));
  std::vector<st::HelpRecord> Calls = st::takeHelpCalls();
  ASSERT_EQ(Calls.size(), 6u);
  // Both help systems share one list in call order: entries 0 to 3 come from HtmlHelp, 4 and 5
  // from WinHelp.
  EXPECT_TRUE(Calls[0].Html);
  EXPECT_EQ(Calls[0].Command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(Calls[0].Context, 2001u);
  EXPECT_EQ(Calls[1].Topic, "");
  EXPECT_EQ(Calls[2].Topic, "intro.htm");
  EXPECT_EQ(Calls[3].Command, static_cast<UINT>(HH_CLOSE_ALL));
  EXPECT_FALSE(Calls[4].Html);
  EXPECT_EQ(Calls[4].Context, 0x20080u);
  EXPECT_EQ(Calls[5].Command, HELP_QUIT);
}

} // namespace
