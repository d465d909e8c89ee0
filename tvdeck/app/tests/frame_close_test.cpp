// Closing the viewer on a stand-in of the capture component: the graphs end
// in the order the component needs, the last played point is stored where
// it belongs in that order, and the exit is refused only while this
// viewer's own recording runs under a running manager.
#include "tvdeck/app/frame_close.h"
#include "tvdeck/capgraph/tests/fake_component.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvdeck::test::fakeScript;

class FrameCloseTest : public ::testing::Test {
protected:
  void SetUp() override { tvdeck::test::resetFakeScript(); }
  void TearDown() override { Binding.release(); }
  void bind(bool Current) {
    auto *Component = new tvdeck::test::FakeComponent(nullptr);
    Component->AddRef();
    ASSERT_TRUE(Binding.bindObject(Component, Current));
    Component->Release();
    fakeScript().Calls.clear();
  }
  // What the close did on the component and where the point was stored.
  std::vector<std::string> close(bool TVMode, bool RecLock) {
    const tvdeck::CloseFacts Facts{TVMode, RecLock, reinterpret_cast<HWND>(uintptr_t(77))};
    tvdeck::endGraphsForClose(Binding, Facts, [] { fakeScript().Calls.emplace_back("store last played point"); });
    return fakeScript().Calls;
  }

  tavisk::kernel::test::TempRoot Root{"tvdeck-close"};
  tvdeck::TraceWriter Trace;
  tvdeck::CapgraphBinding Binding{Trace};
};

TEST_F(FrameCloseTest, TheGraphsEndInTheComponentsOrderAndThePointIsStoredAfterThem) {
  using Calls = std::vector<std::string>;
  const std::string Point = "store last played point";
  struct Case {
    const char *Name;
    bool Current, TVMode, RecLock;
    Calls Want;
  } Cases[] = {
      {"live TV", true, true, false,
       {"StopPreview", "IQvxlTVTuner::ExitGraph", "IQvxlVideoCapsule::ExitGraph", Point}},
      {"live TV, older component", false, true, false,
       {"StopPreview", "IQvxlTVTuner::GetWindowHandle", "IQvxlTVTuner::ExitGraph", "IQvxlVideoCapsule::ExitGraph",
        Point}},
      {"a capsule held in the deck", true, false, true,
       {"StopPlay", "CloseVideoCapsuleSource", "IQvxlVideoCapsule::ExitGraph", Point}},
      {"deck B without a capsule", true, false, false, {"IQvxlVideoCapsule::ExitGraph"}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    tvdeck::test::resetFakeScript();
    ASSERT_NO_FATAL_FAILURE(bind(C.Current));
    EXPECT_EQ(close(C.TVMode, C.RecLock), C.Want);
    // The view still needs the component after this.
    EXPECT_NE(Binding.capgraph(), nullptr);
  }
}

// A component that is not bound is not called; nothing is stored.
TEST_F(FrameCloseTest, WithoutTheComponentNothingIsCalledOrStored) {
  ASSERT_NO_FATAL_FAILURE(bind(true));
  Binding.release();
  fakeScript().Calls.clear();
  EXPECT_TRUE(close(true, false).empty());
  EXPECT_TRUE(close(false, true).empty());
}

TEST(FrameCanExit, OnlyTheViewersOwnRecordingUnderARunningManagerHoldsTheExit) {
  struct Case {
    bool Manager, Requested, Soon, Starting, Recording, Exit;
  } Cases[] = {
      {true, true, false, false, false, false}, {false, true, false, false, false, true},
      {true, false, false, false, false, true}, {true, true, true, false, false, true},
      {true, true, false, true, false, true},   {true, true, false, false, true, true},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(tvdeck::canExitWith(C.Manager, C.Requested, C.Soon, C.Starting, C.Recording), C.Exit)
        << C.Manager << C.Requested << C.Soon << C.Starting << C.Recording;
}

// The manager runs when the current component knows its window; a failing
// question or no window counts as not running. The older component goes by
// the manager's mutex.
TEST_F(FrameCloseTest, TheManagerRunsByTheComponentsAnswerOrTheOlderOnesMutex) {
  ASSERT_NO_FATAL_FAILURE(bind(true));
  EXPECT_FALSE(tvdeck::managerRuns(Binding));
  fakeScript().Manager = reinterpret_cast<HWND>(uintptr_t(0x1234));
  EXPECT_TRUE(tvdeck::managerRuns(Binding));
  fakeScript().Results["get_Hwnd"] = E_FAIL;
  EXPECT_FALSE(tvdeck::managerRuns(Binding));

  ASSERT_NO_FATAL_FAILURE(bind(false));
  EXPECT_FALSE(tvdeck::managerRuns(Binding));
  HANDLE Manager = CreateMutex(nullptr, FALSE, "Kvl_R");
  ASSERT_NE(Manager, nullptr);
  EXPECT_TRUE(tvdeck::managerRuns(Binding));
  CloseHandle(Manager);
  EXPECT_FALSE(tvdeck::managerRuns(Binding));
}

} // namespace
