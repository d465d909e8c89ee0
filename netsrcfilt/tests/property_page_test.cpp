// The property page without a dialog: activation, which fields each radio
// button enables, and what Apply does to the filter for each source.
#include "netsrcfilt/property_page.h"
#include "recording_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netsrc {
namespace {

struct PageTest : ::testing::Test {
  void SetUp() override {
    HRESULT Result = S_OK;
    Page = static_cast<CVarnelProperties *>(CVarnelProperties::CreateInstance(nullptr, &Result));
    ASSERT_NE(Page, nullptr);
    Page->NonDelegatingAddRef();
    Page->m_Trace = [this](const char *Line) { Traces.push_back(Line); };
    IUnknown *Object = static_cast<IFileSourceFilter *>(&Source);
    ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
    ASSERT_EQ(Page->OnActivate(), S_OK);
  }
  void TearDown() override {
    Page->SetObjects(0, nullptr);
    Page->NonDelegatingRelease();
    EXPECT_EQ(Source.References, 1u) << "the page releases the filter";
  }
  void click(int Id) {
    if (Id == IdLocalRadio || Id == IdServerRadio || Id == IdCapsuleRadio)
      Page->controls().choose(Id);
    if (Id == IdServerSlip || Id == IdCapsuleSlip)
      Page->controls()[Id].Checked = !Page->controls()[Id].Checked;
    Page->OnReceiveMessage(nullptr, WM_COMMAND, WPARAM(Id), 0);
  }
  std::vector<bool> enabled() {
    std::vector<bool> E;
    for (int Id : {IdFileButton, IdServerName, IdServerTape, IdServerSlip, IdCapsuleTape, IdCapsuleSlip})
      E.push_back(Page->controls()[Id].Enabled);
    return E;
  }

  RecordingSource Source;
  CVarnelProperties *Page = nullptr;
  std::vector<std::string> Traces;
};

TEST_F(PageTest, ActivationAndEnabling) {
  EXPECT_EQ(Traces, std::vector<std::string>({"CVarnelProperties: OnConnect()\n", "CVarnelProperties: OnActive()\n"}));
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
  for (const Step &S : Steps) {
    SCOPED_TRACE(S.Radio);
    click(S.Radio);
    EXPECT_EQ(enabled(), S.Enabled);
    EXPECT_EQ(Page->IsPageDirty(), S_OK);
  }
  EXPECT_EQ(Page->OnReceiveMessage(nullptr, WM_DESTROY, 0, 0), 1);
  // While inactive, messages are not looked at.
  Page->Deactivate();
  click(IdServerRadio);
  EXPECT_EQ(enabled(), Steps[3].Enabled);
  EXPECT_EQ(Page->OnReceiveMessage(nullptr, WM_DESTROY, 0, 0), 0);
}

TEST_F(PageTest, ApplyDrivesTheFilterAsThePlayerDoes) {
  struct Case {
    const char *What;
    std::vector<int> Clicks;
    std::vector<std::pair<int, std::string>> Texts;
    std::string ChosenFile;
    std::vector<std::string> Calls;
  } Cases[] = {
      {"a local file", {IdLocalRadio, IdFileButton}, {}, "C:\\Movies\\clip.mpg",
       {"SetSourceMode 1", "SetGrowing 0", "Load C:\\Movies\\clip.mpg"}},
      {"a server tape being recorded", {IdServerRadio, IdServerSlip}, {{IdServerName, "tvbox"}, {IdServerTape, "1234"}}, "",
       {"SetSourceMode 2", "SetGrowing 1", "Load tvbox:1234P="}},
      {"a server tape, tape ID cut to 10 characters", {IdServerRadio}, {{IdServerName, "tvbox"}, {IdServerTape, "123456789012"}},
       "", {"SetSourceMode 2", "SetGrowing 0", "Load tvbox:1234567890P="}},
      {"a local capsule", {IdCapsuleRadio}, {{IdCapsuleTape, "77"}}, "", {"SetSourceMode 3", "SetGrowing 0", "Load 77"}},
      {"a local capsule being recorded", {IdCapsuleRadio, IdCapsuleSlip}, {{IdCapsuleTape, "78"}}, "",
       {"SetSourceMode 3", "SetGrowing 1", "Load 78"}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Source.Calls.clear();
    for (int Id : {IdServerSlip, IdCapsuleSlip})
      Page->controls()[Id].Checked = false;
    Page->m_ChooseFile = [&C](std::string *Path) {
      *Path = C.ChosenFile;
      return true;
    };
    for (const auto &[Id, Text] : C.Texts)
      Page->controls()[Id].Text = Text;
    for (int Id : C.Clicks)
      click(Id);
    ASSERT_EQ(Page->Apply(), S_OK);
    EXPECT_EQ(Source.Calls, C.Calls);
    EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  }
}

TEST(PageConnect, AnObjectWithoutTheSourceInterfacesIsRefused) {
  HRESULT Result = S_OK;
  auto *Page = static_cast<CVarnelProperties *>(CVarnelProperties::CreateInstance(nullptr, &Result));
  Page->NonDelegatingAddRef();
  RecordingSource Other;
  Other.Answers = false;
  IUnknown *Object = static_cast<IFileSourceFilter *>(&Other);
  EXPECT_EQ(Page->SetObjects(1, &Object), E_NOINTERFACE);
  EXPECT_EQ(Other.References, 1u);
  // With nothing chosen, Apply changes nothing.
  RecordingSource Source;
  Object = static_cast<IFileSourceFilter *>(&Source);
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
  EXPECT_EQ(Page->OnApplyChanges(), S_OK);
  EXPECT_TRUE(Source.Calls.empty());
  EXPECT_EQ(Page->Activate(nullptr, nullptr, FALSE), E_POINTER) << "no place given for the dialog";
  Page->SetObjects(0, nullptr);
  Page->NonDelegatingRelease();
}

} // namespace
} // namespace netsrc
