// The property page without a dialog: activation, which fields each radio
// button enables, the file dialog, and what Apply does to the filter for
// each source. Its trace lines are read back from the process's trace in
// the machine root.
#include "netsrc_fixture.h"
#include "netsrcfilt/property_page.h"
#include "recording_source.h"

#include "platform/shell/shell.h"
#include "platform/shell/testing.h"

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

namespace netsrc::test {
namespace {

namespace shell = tavisk::shell::testing;

// The lines of this process's debugger trace.
std::vector<std::string> traceLines() {
  std::vector<std::string> Lines;
  // The file is read afresh from its start on each call. If it does not exist, the first getline
  // fails and the result is an empty vector, not an error.
  std::ifstream In(tavisk::kernel::debugTraceFile());
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  return Lines;
}

// SetUp leaves the page connected to Source and active, so each test starts from the state a user
// sees just after the page opens. The base SetUp runs first and the base TearDown last, because
// the machine root they manage is used in between.
struct PageTest : NetSourceTest {
  void SetUp() override {
    NetSourceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be checked
    // here before the machine root is used.
    if (HasFatalFailure())
      return;
    shell::resetShellRecords();
    // The folder has to exist before the page is created. Trace lines written without it are
    // discarded, and ActivationAndEnabling expects the page's very first ones.
    std::filesystem::create_directory(rootHostPath() + "/debug-trace");
    ASSERT_TRUE(CreateDirectory("C:\\Movies", nullptr));
    HRESULT Result = S_OK;
    Page = static_cast<CVarnelProperties *>(CVarnelProperties::CreateInstance(nullptr, &Result));
    ASSERT_NE(Page, nullptr);
    // This reference is the test's own, given back by NonDelegatingRelease in TearDown.
    Page->NonDelegatingAddRef();
    // RecordingSource inherits IUnknown through two interfaces, so the conversion is ambiguous
    // until the cast picks one of them.
    IUnknown *Object = static_cast<IFileSourceFilter *>(&Source);
    ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
    ASSERT_EQ(Page->OnActivate(), S_OK);
  }
  void TearDown() override {
    // Page is still null when SetUp stopped before creating it.
    if (Page) {
      Page->SetObjects(0, nullptr);
      Page->NonDelegatingRelease();
      // Source starts with a count of 1 for the test itself, so 1 here means that every reference
      // the page took was given back.
      EXPECT_EQ(Source.References, 1u) << "the page releases the filter";
    }
    shell::resetShellRecords();
    NetSourceTest::TearDown();
  }
  // Does what the dialog would do: the control changes first, then the page gets its WM_COMMAND.
  // With only Id in WPARAM the high word is 0, which is BN_CLICKED.
  void click(int Id) {
    if (Id == IdLocalRadio || Id == IdServerRadio || Id == IdCapsuleRadio)
      Page->controls().choose(Id);
    // A click toggles a check box, so clicking it a second time clears it.
    if (Id == IdServerSlip || Id == IdCapsuleSlip)
      Page->controls()[Id].Checked = !Page->controls()[Id].Checked;
    Page->OnReceiveMessage(nullptr, WM_COMMAND, WPARAM(Id), 0);
  }
  // The order of the IDs here is the order of the flags in each Step of ActivationAndEnabling.
  std::vector<bool> enabled() {
    std::vector<bool> E;
    for (int Id : {IdFileButton, IdServerName, IdServerTape, IdServerSlip, IdCapsuleTape, IdCapsuleSlip})
      E.push_back(Page->controls()[Id].Enabled);
    return E;
  }

  RecordingSource Source;
  CVarnelProperties *Page = nullptr;
};

TEST_F(PageTest, ActivationAndEnabling) {
  // The whole list is compared, so an extra, missing or reordered line fails. SetUp alone has
  // produced these four.
  EXPECT_EQ(traceLines(), std::vector<std::string>({"CVarnelProperties: Create()", "CVarnelProperties: Init()",
                                                    "CVarnelProperties: OnConnect()", "CVarnelProperties: OnActive()"}));
  EXPECT_FALSE(Page->isInactive());
  EXPECT_EQ(enabled(), std::vector<bool>(6, false)) << "every source field starts disabled";
  struct Step {
    int Radio;
    std::vector<bool> Enabled; // file; server name, tape, slip; capsule tape, slip
  } Steps[] = {
      {IdLocalRadio, {true, false, false, false, false, false}},
      {IdServerRadio, {false, true, true, true, false, false}},
      {IdCapsuleRadio, {false, false, false, false, true, true}},
      {IdLocalRadio, {true, false, false, false, false, false}},
  };
  // Each step checks all six fields, so a source chosen earlier must have its fields disabled
  // again. The last step goes back to the first source to show that the change works both ways.
  for (const Step &S : Steps) {
    SCOPED_TRACE(S.Radio);
    click(S.Radio);
    EXPECT_EQ(enabled(), S.Enabled);
    EXPECT_EQ(Page->IsPageDirty(), S_OK);
  }
  // The page answers 1 to WM_DESTROY while active and 0 once deactivated, as checked at the end of
  // the test.
  EXPECT_EQ(Page->OnReceiveMessage(nullptr, WM_DESTROY, 0, 0), 1);
  // While inactive, messages are not looked at.
  Page->Deactivate();
  // The radio button itself changes, since click() sets it directly, but the page ignores the
  // message. The fields therefore stay as the last step left them, with only the file button
  // enabled.
  click(IdServerRadio);
  EXPECT_EQ(enabled(), Steps[3].Enabled);
  EXPECT_EQ(Page->OnReceiveMessage(nullptr, WM_DESTROY, 0, 0), 0);
}

TEST_F(PageTest, ApplyDrivesTheFilterAsThePlayerDoes) {
  struct Case {
    const char *What;
    std::vector<int> Clicks;
    // Texts are put straight into the controls with no change message, so the page has to pick
    // them up by the time of Apply. For the tape ID "123456789012" only "1234567890" reaches Load.
    std::vector<std::pair<int, std::string>> Texts;
    std::optional<std::string> ChosenFile;
    std::vector<std::string> Calls;
  } Cases[] = {
      {"a local file", {IdLocalRadio, IdFileButton}, {}, "C:\\Movies\\clip.mpg",
       {"SetSourceMode 1", "SetGrowing 0", "Load C:\\Movies\\clip.mpg"}},
      {"a local file named without its extension", {IdLocalRadio, IdFileButton}, {}, "C:\\Movies\\news",
       {"SetSourceMode 1", "SetGrowing 0", "Load C:\\Movies\\news.MPG"}},
      {"a server tape being recorded", {IdServerRadio, IdServerSlip}, {{IdServerName, "tvbox"}, {IdServerTape, "1234"}}, "",
       {"SetSourceMode 2", "SetGrowing 1", "Load tvbox:1234P="}},
      {"a server tape, tape ID cut to 10 characters", {IdServerRadio}, {{IdServerName, "tvbox"}, {IdServerTape, "123456789012"}},
       "", {"SetSourceMode 2", "SetGrowing 0", "Load tvbox:1234567890P="}},
      {"a local capsule", {IdCapsuleRadio}, {{IdCapsuleTape, "77"}}, "", {"SetSourceMode 3", "SetGrowing 0", "Load 77"}},
      {"a local capsule being recorded", {IdCapsuleRadio, IdCapsuleSlip}, {{IdCapsuleTape, "78"}}, "",
       {"SetSourceMode 3", "SetGrowing 1", "Load 78"}},
  };
  writeFile("C:\\Movies\\clip.mpg", mpegBytes(Mpeg2Rate10000, 4096));
  // The dialog answers "news" while the file on disk is news.MPG. The expected Load shows the
  // extension added to the chosen name.
  writeFile("C:\\Movies\\news.MPG", mpegBytes(Mpeg2Rate10000, 4096));
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Source.Calls.clear();
    // All cases share one page and click() toggles. Without this, the box checked by the recorded
    // server tape would stay checked, and the next case would see SetGrowing 1 instead of 0.
    for (int Id : {IdServerSlip, IdCapsuleSlip})
      Page->controls()[Id].Checked = false;
    // The answer must be waiting before the click that opens the dialog. Only the first two cases
    // click the file button, so the empty answers queued by the later ones are not used.
    shell::queueDialogAnswer(C.ChosenFile);
    for (const auto &[Id, Text] : C.Texts)
      Page->controls()[Id].Text = Text;
    for (int Id : C.Clicks)
      click(Id);
    ASSERT_EQ(Page->Apply(), S_OK);
    // Comparing the whole list also fixes the order: mode and growing flag are set before Load.
    EXPECT_EQ(Source.Calls, C.Calls);
    EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  }
}

// The button opens the file dialog for MPEG files; what it answers is loaded,
// and a local source with no file chosen (or the dialog cancelled) loads
// nothing: the button's caption is not a file name.
TEST_F(PageTest, TheFileButtonAsksForAnMpegFileAndOnlyAChosenFileIsLoaded) {
  click(IdLocalRadio);
  ASSERT_EQ(Page->Apply(), S_OK);
  EXPECT_TRUE(Source.Calls.empty()) << "nothing chosen yet";

  shell::queueDialogAnswer(std::nullopt);
  click(IdFileButton);
  // The button's text doubles as the place where the chosen path is shown, so a cancelled dialog
  // must leave the caption alone.
  EXPECT_EQ(Page->controls()[IdFileButton].Text, "File Name");
  ASSERT_EQ(Page->Apply(), S_OK);
  EXPECT_TRUE(Source.Calls.empty()) << "the dialog was cancelled";

  writeFile("C:\\Movies\\clip.mpg", mpegBytes(Mpeg2Rate10000, 4096));
  shell::queueDialogAnswer("C:\\Movies\\clip.mpg");
  click(IdFileButton);
  EXPECT_EQ(Page->controls()[IdFileButton].Text, "C:\\Movies\\clip.mpg");
  ASSERT_EQ(Page->Apply(), S_OK);
  // Calls was not cleared since the start, so this also proves that the two earlier Apply calls
  // added nothing.
  EXPECT_EQ(Source.Calls, (std::vector<std::string>{"SetSourceMode 1", "SetGrowing 0", "Load C:\\Movies\\clip.mpg"}));

  const std::vector<shell::DialogRecord> Dialogs = shell::takeDialogs();
  ASSERT_EQ(Dialogs.size(), 2u);
  for (const shell::DialogRecord &D : Dialogs) {
    EXPECT_EQ(D.Kind, shell::DialogKind::Open);
    EXPECT_EQ(D.Filter, "Video files (*.mpg)|*.mpg");
    // Masking allows other flags to be set as well; only these three are required.
    EXPECT_EQ(D.Flags & (OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST),
              OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  }
  EXPECT_TRUE(Dialogs[0].Cancelled);
  EXPECT_EQ(Dialogs[1].Name, "C:\\Movies\\clip.mpg");
}

// Without the trace folder in the machine root the lines go nowhere.
TEST_F(PageTest, TraceLinesAreDiscardedUnlessTheMachineRootKeepsThem) {
  // This also removes the lines that SetUp's page has already written.
  std::filesystem::remove_all(rootHostPath() + "/debug-trace");
  OutputDebugString("dropped\n");
  EXPECT_FALSE(std::filesystem::exists(tavisk::kernel::debugTraceFile()));
  std::filesystem::create_directory(rootHostPath() + "/debug-trace");
  OutputDebugString("kept\n");
  // The folder is looked for at each output, so tracing resumes within the same process, and the
  // dropped line is not written late. getline has taken off the newline.
  EXPECT_EQ(traceLines(), std::vector<std::string>{"kept"});
}

TEST_F(NetSourceTest, APageOnAnObjectWithoutTheSourceInterfacesIsRefused) {
  HRESULT Result = S_OK;
  auto *Page = static_cast<CVarnelProperties *>(CVarnelProperties::CreateInstance(nullptr, &Result));
  Page->NonDelegatingAddRef();
  RecordingSource Other;
  // The object now answers for IUnknown alone.
  Other.Answers = false;
  IUnknown *Object = static_cast<IFileSourceFilter *>(&Other);
  EXPECT_EQ(Page->SetObjects(1, &Object), E_NOINTERFACE);
  // A refused object must get back any reference taken while it was being asked.
  EXPECT_EQ(Other.References, 1u);
  // With nothing chosen, Apply changes nothing.
  RecordingSource Source;
  Object = static_cast<IFileSourceFilter *>(&Source);
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
  EXPECT_EQ(Page->OnApplyChanges(), S_OK);
  EXPECT_TRUE(Source.Calls.empty());
  EXPECT_EQ(Page->Activate(nullptr, nullptr, FALSE), E_POINTER) << "no place given for the dialog";
  // Source is a local variable, so the page has to let go of it before the test returns.
  Page->SetObjects(0, nullptr);
  Page->NonDelegatingRelease();
}

} // namespace
} // namespace netsrc::test
