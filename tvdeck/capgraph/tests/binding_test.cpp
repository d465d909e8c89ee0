// The viewer's binding to the capture component: which class it creates,
// which interfaces it insists on, and the questions it asks through them,
// against a scripted stand-in registered in this process.
#include "tvdeck/capgraph/capgraph_binding.h"
#include "tvdeck/capgraph/tests/fake_component.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/kernel/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tvdeck::CapgraphBinding;
using tvdeck::DeckFlags;
using tvdeck::test::fakeScript;

// The class ids are written into the model file exactly as they stand here, in lower case and
// without braces, so the binding must accept that spelling.
constexpr const char *OlderClass = "9eb4c952-f3c3-4d43-ab04-e5249cd3a8ba";
constexpr const char *CurrentClass = "266ee303-90bd-4c29-802d-8159bd6b4fcf";

// The stand-in in a machine whose model names ClassText as its component.
class BindingTest : public tavisk::testing::TempMachineRoot {
protected:
  // A fatal assertion in the base SetUp only leaves that function, so its failure is looked for
  // before going on. COM must be initialised on this thread before the class objects are
  // registered. The script is global and outlives the fixture, so whatever the previous test left
  // in it is dropped here.
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    tvdeck::test::resetFakeScript();
    // Both classes get the same factory and the same kind of object; the class id is the one thing
    // that tells them apart for the binding.
    Current = tvdeck::test::registerFakeComponent(CLSID_Capgraph);
    Older = tvdeck::test::registerFakeComponent(CLSID_CapgraphOlder);
    ASSERT_NE(Current, 0u);
    ASSERT_NE(Older, 0u);
  }
  // TearDown runs before the members are destroyed, so the binding is released here by hand, while
  // COM is still initialised and the class objects still stand. CoUninitialize has to come after
  // both.
  void TearDown() override {
    Binding.release();
    tvdeck::test::revokeFakeComponent(Current);
    tvdeck::test::revokeFakeComponent(Older);
    CoUninitialize();
    TempMachineRoot::TearDown();
  }
  // The model's component class; null removes it from the model.
  void modelClass(const char *ClassText) {
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("LE", "CapgraphGUID", ClassText, ModelFile.c_str()));
    // The tables are built again only for a region of another number.
    const char *Region = QualtabGetCountryCode() == 44 ? "1" : "44";
    // With 44 loaded the file gets 1, with any other number it gets 44, so the region differs from
    // the loaded one on every call and the reload takes up the new class.
    ASSERT_TRUE(WritePrivateProfileString("Locale", "RegionNo", Region, ModelFile.c_str()));
    QualtabReload();
  }
  // Stands in for the message box: it notes what would have been shown and answers as if OK had
  // been pressed, so no test waits for a user.
  int box(UINT Id, UINT Type) {
    Shown.push_back({Id, Type});
    return IDOK;
  }
  // The returned function holds this fixture's address and must not be kept beyond the test.
  tvdeck::MessageBoxFn boxes() {
    return [this](UINT Id, UINT Type) { return box(Id, Type); };
  }

  // Registration cookies; 0 means nothing is registered. A test that revokes one early sets it to
  // 0 so that TearDown does not revoke it a second time.
  DWORD Current = 0, Older = 0;
  // Has to stay declared before Binding, which is constructed from it: members are built in this
  // order and destroyed in the reverse one.
  tvdeck::TraceWriter Trace;
  CapgraphBinding Binding{Trace};
  // The id and type of each box in the order they were asked for.
  std::vector<std::pair<UINT, UINT>> Shown;
};

// The same binding is bound four times with no release between, so each bind must replace what the
// one before it left. After a failed bind the earlier interface must be gone as well, which the
// check for a null capgraph() shows.
TEST_F(BindingTest, TheModelsClassDecidesTheComponentAndAnyOtherEndsTheBinding) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  EXPECT_TRUE(Binding.currentComponent());
  EXPECT_NE(Binding.hardwareInfo(), nullptr);

  ASSERT_NO_FATAL_FAILURE(modelClass(OlderClass));
  ASSERT_TRUE(Binding.bind());
  EXPECT_FALSE(Binding.currentComponent());

  // Well formed as a class id, but neither of the two known classes.
  ASSERT_NO_FATAL_FAILURE(modelClass("01234567-89ab-cdef-0123-456789abcdef"));
  EXPECT_FALSE(Binding.bind()) << "an unknown class";
  EXPECT_EQ(Binding.capgraph(), nullptr);

  ASSERT_NO_FATAL_FAILURE(modelClass(""));
  EXPECT_FALSE(Binding.bind()) << "no class in the model";
}

TEST_F(BindingTest, AClassWithoutAServerEndsTheBinding) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  // With the class object revoked and the server key deleted below, COM has nothing left to create
  // the class from, although the model still names a known one.
  tvdeck::test::revokeFakeComponent(Current);
  Current = 0;
  // The machine's real component is registered too: take its registration away.
  RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{266EE303-90BD-4C29-802D-8159BD6B4FCF}\\InprocServer32");
  EXPECT_FALSE(Binding.bind());
}

// The four interfaces the viewer drives are required of both components; the
// hardware questions only of the older one.
TEST_F(BindingTest, EachRequiredInterfaceRefusedEndsTheBinding) {
  // Current chooses which class the model names for the case; Binds is the result expected when
  // the interface called Refused is withheld.
  struct Case {
    const char *Refused;
    bool Current;
    bool Binds;
  } Cases[] = {
      {"ICapgraph", true, false},         {"IQvxlMixer", true, false},
      {"IQvxlTVTuner", true, false},      {"IQvxlVideoCapsule", true, false},
      {"IQvxlHardwareInfo", true, true},  {"IQvxlHardwareInfo", false, false},
      {"ICapgraph", false, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Refused) + (C.Current ? " current" : " older"));
    ASSERT_NO_FATAL_FAILURE(modelClass(C.Current ? CurrentClass : OlderClass));
    // Also clears the refusal of the previous case, so exactly one interface is refused at a time.
    tvdeck::test::resetFakeScript();
    fakeScript().Refused = {C.Refused};
    EXPECT_EQ(Binding.bind(), C.Binds);
    EXPECT_EQ(Binding.capgraph() != nullptr, C.Binds);
    if (C.Binds) {
      EXPECT_EQ(Binding.hardwareInfo(), nullptr);
      // Without the hardware questions no channel is available to ask for.
      DeckFlags Flags;
      // With this flag unset the answer would be true without any question, and the missing
      // interface would not show.
      Flags.CanPreviewWhenRecording = true;
      EXPECT_FALSE(Binding.isCurrentChAvailable(12, Flags));
    }
  }
}

// The second release must find nothing left to close: both counts stay at 1 and do not become 2.
// The counts start from zero because SetUp emptied the script.
TEST_F(BindingTest, ReleaseClosesTheMixerAndEndsTheViewersRegistrationOnce) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  Binding.release();
  Binding.release();
  EXPECT_EQ(fakeScript().count("CloseMixer"), 1u);
  EXPECT_EQ(fakeScript().count("ExitCapgraph"), 1u);
  EXPECT_EQ(Binding.capgraph(), nullptr);
  EXPECT_EQ(Binding.filter(), nullptr);
}

TEST_F(BindingTest, TheManagerThatRunsIsNotStartedAgain) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  // Its window, as the current component knows it.
  HWND ManagerWindow = CreateWindowEx(0, "STATIC", "Rostrel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                      nullptr);
  ASSERT_NE(ManagerWindow, nullptr);
  // The script is read at the moment of the call, so the window can be set after the binding is
  // made.
  fakeScript().Manager = ManagerWindow;
  EXPECT_TRUE(Binding.startSchedmgr(boxes()));
  EXPECT_TRUE(Shown.empty());
  DestroyWindow(ManagerWindow);

  // The older component: the manager's mutex tells.
  ASSERT_NO_FATAL_FAILURE(modelClass(OlderClass));
  ASSERT_TRUE(Binding.bind());
  // The name exists only while a handle to the mutex is open, so it is closed after the question.
  // Nobody needs to own it.
  HANDLE Manager = CreateMutex(nullptr, FALSE, "Kvl_R");
  EXPECT_TRUE(Binding.startSchedmgr(boxes()));
  CloseHandle(Manager);
  EXPECT_TRUE(Shown.empty());
}

// Two different failures are told apart by the box: no path in the registry gives 63529, a path
// that leads to no program gives 63528. Both boxes have type 0, which is MB_OK.
TEST_F(BindingTest, AManagerThatIsNotInstalledOrCannotStartIsSaidSo) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  HKEY Suite = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Suite, nullptr),
            ERROR_SUCCESS);
  // The result is not looked at, since a value that was never there serves the test as well.
  RegDeleteValue(Suite, "ROSTRELPATH");
  EXPECT_FALSE(Binding.startSchedmgr(boxes()));
  const std::string Missing = "C:\\no such program";
  // The size of a REG_SZ value counts the closing null: 18 characters here, so 19 bytes.
  RegSetValueEx(Suite, "ROSTRELPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Missing.c_str()),
                DWORD(Missing.size() + 1));
  RegCloseKey(Suite);
  EXPECT_FALSE(Binding.startSchedmgr(boxes()));
  const std::vector<std::pair<UINT, UINT>> Want = {{63529u, 0u}, {63528u, 0u}};
  EXPECT_EQ(Shown, Want);
}

// The older component's start-up check: the manager's status noted, then
// hardware value 10 must answer.
TEST_F(BindingTest, TheOlderStatusCheckNotesTheManagersStatusAndAsksTheHardware) {
  ASSERT_NO_FATAL_FAILURE(modelClass(OlderClass));
  // Each status sets at most one flag: 0x100 soon, 0x110 starting, 0x111 recording, 0 none. The
  // hardware is asked only for starting and recording, so the E_FAIL rows with 0x100 and 0 still
  // pass. Where it is asked, the call must succeed and the value must not be 0; the fourth and
  // fifth rows break one condition each.
  struct Case {
    DWORD Status;
    HRESULT Value10Result;
    DWORD Value10;
    bool Passes;
    bool Soon, Starting, Recording;
    bool Asked;
  } Cases[] = {
      {0x100, E_FAIL, 0, true, true, false, false, false},  // a timer recording starts soon: no more questions
      {0x110, S_OK, 1, true, false, true, false, true},
      {0x111, S_OK, 1, true, false, false, true, true},
      {0x111, E_FAIL, 1, false, false, false, true, true},
      {0x110, S_OK, 0, false, false, true, false, true},
      {0, E_FAIL, 0, true, false, false, false, false},
  };
  for (const Case &C : Cases) {
    // The trace prints the status in decimal: 0x100 appears as 256, 0x110 as 272 and 0x111 as 273.
    SCOPED_TRACE(C.Status);
    tvdeck::test::resetFakeScript();
    fakeScript().RecordingStatus = C.Status;
    fakeScript().HardwareValue10 = C.Value10;
    fakeScript().Results["GetHardwareValue10"] = C.Value10Result;
    ASSERT_TRUE(Binding.bind());
    // Cleared after the bind, so only boxes from the check itself are compared.
    Shown.clear();
    DeckFlags Flags;
    EXPECT_EQ(Binding.checkOlderStatus(Flags, boxes()), C.Passes);
    EXPECT_EQ(Flags.RsvSoon, C.Soon);
    EXPECT_EQ(Flags.RsvStarting, C.Starting);
    EXPECT_EQ(Flags.RsvRecording, C.Recording);
    EXPECT_EQ(fakeScript().count("GetHardwareValue10"), C.Asked ? 1u : 0u);
    if (C.Passes)
      EXPECT_TRUE(Shown.empty());
    else
      EXPECT_EQ(Shown, (std::vector<std::pair<UINT, UINT>>{{63526u, MB_ICONSTOP}}));
  }
}

TEST_F(BindingTest, AChannelIsAskedForOnlyWhenNothingElseDecides) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  // The rows that expect no question have Available at 0, so their true answer cannot have come
  // from the component. Only the last two rows reach it, and there the answer follows the scripted
  // value.
  struct Case {
    DeckFlags Flags;
    DWORD Available;
    bool Answer;
    bool Asked;
  };
  auto flags = [](bool Preview, bool Requested, bool Soon, bool Starting, bool Recording) {
    DeckFlags F;
    F.CanPreviewWhenRecording = Preview;
    F.RecRequested = Requested;
    F.RsvSoon = Soon;
    F.RsvStarting = Starting;
    F.RsvRecording = Recording;
    return F;
  };
  const Case Cases[] = {
      {flags(false, false, false, false, false), 0, true, false},
      {flags(true, true, false, false, false), 0, true, false},
      {flags(true, false, true, false, false), 0, true, false},
      {flags(true, false, false, true, false), 0, true, false},
      {flags(true, false, false, false, true), 0, true, false},
      {flags(true, false, false, false, false), 1, true, true},
      {flags(true, false, false, false, false), 0, false, true},
  };
  for (const Case &C : Cases) {
    // Only the notes are cleared, not the whole script; the binding made above is used for all the
    // cases.
    fakeScript().Calls.clear();
    fakeScript().ChannelAvailable = C.Available;
    EXPECT_EQ(Binding.isCurrentChAvailable(212, C.Flags), C.Answer);
    EXPECT_EQ(fakeScript().count("IsChannelAvailable"), C.Asked ? 1u : 0u);
  }
}

// The older component refuses while it is busy: asked again every 100 ms,
// at most 100 times.
TEST_F(BindingTest, TheOlderComponentIsAskedAgainUntilItAnswersAtMostAHundredTimes) {
  ASSERT_NO_FATAL_FAILURE(modelClass(OlderClass));
  ASSERT_TRUE(Binding.bind());
  DeckFlags Flags;
  Flags.CanPreviewWhenRecording = true;
  tavisk::kernel::setMonotonicClockRate(1000);
  fakeScript().ChannelRefusals = 3;
  EXPECT_TRUE(Binding.isCurrentChAvailable(212, Flags));
  EXPECT_EQ(fakeScript().count("IsChannelAvailable"), 4u);

  fakeScript().Calls.clear();
  // Far more refusals than the limit, so the binding has to give up by itself: 100 calls are made
  // and 900 refusals are left over.
  fakeScript().ChannelRefusals = 1000;
  EXPECT_FALSE(Binding.isCurrentChAvailable(212, Flags));
  EXPECT_EQ(fakeScript().count("IsChannelAvailable"), 100u);
  // The fixture does not put the clock back, so a test that changes it must do so.
  tavisk::kernel::clearTestMonotonicClock();
}

TEST_F(BindingTest, TheKeyColourComesFromTheRendererOfTheCurrentSourceOrIsTheFallback) {
  ASSERT_NO_FATAL_FAILURE(modelClass(CurrentClass));
  ASSERT_TRUE(Binding.bind());
  DeckFlags Tv;
  DeckFlags Deck;
  Deck.PlaybackDeck = true;
  EXPECT_EQ(Binding.getKeyColor(Tv), fakeScript().TunerKey);
  EXPECT_EQ(Binding.getKeyColor(Deck), fakeScript().CapsuleKey);
  fakeScript().Results["IQvxlTVTuner::GetColorKey"] = E_FAIL;
  EXPECT_EQ(Binding.getKeyColor(Tv), COLORREF(0x100010));
  Binding.release();
  // Without a component the answer is 0, not the fallback, which is kept for a renderer that fails
  // to answer.
  EXPECT_EQ(Binding.getKeyColor(Tv), COLORREF(0));
}

// The rule is static and works on the flags alone, so no fixture or component is needed. A deck in
// playback takes the picture whether preview is possible or not. A requested recording takes it
// only when preview while recording is not possible and no timer recording is due soon.
TEST(TvMode, TheTvPictureIsShownUnlessTheDeckOrAnOwnRecordingHasIt) {
  struct Case {
    bool Preview, Deck, Requested, Soon;
    bool TvMode;
  } Cases[] = {
      {true, false, true, false, true},   {true, true, false, false, false},
      {false, true, false, false, false}, {false, false, true, false, false},
      {false, false, true, true, true},   {false, false, false, false, true},
  };
  for (const Case &C : Cases) {
    DeckFlags F;
    F.CanPreviewWhenRecording = C.Preview;
    F.PlaybackDeck = C.Deck;
    F.RecRequested = C.Requested;
    F.RsvSoon = C.Soon;
    // On failure the four inputs are printed as digits in the order of the struct: 0010 is the
    // case where only Requested is set.
    EXPECT_EQ(CapgraphBinding::isTVMode(F), C.TvMode)
        << C.Preview << C.Deck << C.Requested << C.Soon;
  }
}

} // namespace
