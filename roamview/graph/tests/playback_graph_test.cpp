// The playback graph over the source filter's built-in clip in a machine
// with the suite's filters registered: building, position, rate and the
// restart at the end; failures leave it empty with their codes.
#include "roamview/graph/playback_graph.h"

#include "roamview/graph/component_probe.h"
#include "roamview/graph/component_registration.h"

#include "netsrcfilt/clip_source.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

namespace roamview {
namespace {

// Each test gets a machine root and an empty graph of its own, with COM up from SetUp to TearDown.
class PlaybackGraphTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A fatal failure in the base leaves only the base's function, so it is asked for here before
    // going on.
    if (HasFatalFailure())
      return;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    // The graph is a member and outlives this function, so it is emptied by hand while COM is
    // still up. The rest undoes SetUp in reverse, with the machine root last.
    Graph.TearDown();
    CoFreeUnusedLibraries();
    CoUninitialize();
    TempMachineRoot::TearDown();
  }

  bool hasFilter(const char *Name) {
    // A filter that is found comes with a reference added for the caller, which is given back at
    // once because only its presence matters.
    IBaseFilter *Filter = nullptr;
    if (FAILED(Graph.graph()->FindFilterByName(Name, &Filter)) || !Filter)
      return false;
    Filter->Release();
    return true;
  }

  CPlaybackGraph Graph;
};

TEST_F(PlaybackGraphTest, TheClipBuildsTheWholeGraph) {
  Graph.SetSource(5, 3); // any type but 1 takes the MPEG-2 splitter
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  EXPECT_EQ(Graph.ErrorCode(), 0);
  EXPECT_EQ(Graph.IsBuilt(), 1);
  EXPECT_TRUE(hasFilter("MPEG-2 Splitter"));
  EXPECT_TRUE(hasFilter("Video Renderer"));
  EXPECT_TRUE(hasFilter("Audio Renderer"));
  EXPECT_GT(Graph.Duration(), 0.0);
  EXPECT_EQ(Graph.Hold(1), 1);
  EXPECT_EQ(Graph.Hold(0), 1);
  Graph.TearDown();
  EXPECT_EQ(Graph.IsBuilt(), 0);
  // Without a graph the position is -1, which cannot be mistaken for the 0 of a clip at its
  // beginning.
  EXPECT_EQ(Graph.Position(), -1.0);
}

TEST_F(PlaybackGraphTest, RatesOutsideZeroToTwoAreRefused) {
  Graph.SetSource(5, 2);
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  // The cases share one graph and depend on their order: a refused rate must leave the last
  // accepted one. After 2.0, both 2.5 and -0.5 return 0 and the rate still reads 2.0, until 1.0 is
  // accepted.
  struct Case {
    double Rate;
    int Result;
    double After;
  } const Cases[] = {{0.5, 1, 0.5}, {2.0, 1, 2.0}, {2.5, 0, 2.0}, {-0.5, 0, 2.0}, {1.0, 1, 1.0}};
  for (const Case &C : Cases) {
    EXPECT_EQ(Graph.SetRate(C.Rate), C.Result) << C.Rate;
    EXPECT_DOUBLE_EQ(Graph.Rate(), C.After) << C.Rate;
  }
}

TEST_F(PlaybackGraphTest, RunningFromTheEndStartsAgainAndStopRewindsAndPauses) {
  Graph.SetSource(5, 2);
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  double Length = Graph.Duration();
  ASSERT_GT(Length, 0.0);
  ASSERT_EQ(Graph.SetPosition(-1), 1); // the end
  EXPECT_NEAR(Graph.Position(), Length, 0.05);
  // A start of -1 keeps the position, which is now the end, so the run has to begin again at 0.
  ASSERT_EQ(Graph.SeekAndRun(-1, 0), 1);
  // Run at once after the restart: far from the end still.
  EXPECT_LT(Graph.Position(), Length / 2) << "length " << Length;
  // Stop leaves the graph paused at 0, not in the stopped state.
  EXPECT_EQ(Graph.Stop(), 1);
  EXPECT_EQ(Graph.State(), State_Paused);
  EXPECT_DOUBLE_EQ(Graph.Position(), 0.0);
}

TEST_F(PlaybackGraphTest, TheClipPlaysItsSevenPictures) {
  Graph.SetSource(5, 2);
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  Graph.Hide(1, 1);
  // Without a clock, as fast as it decodes: a loaded machine then drops no
  // picture for lateness.
  IMediaFilter *Clockless = nullptr;
  ASSERT_EQ(Graph.graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Clockless)), S_OK);
  Clockless->SetSyncSource(nullptr);
  Clockless->Release();
  ASSERT_EQ(Graph.SeekAndRun(0, 0), 1);
  // The player polls; so does this test, for at most ten seconds.
  for (int Wait = 0; Wait < 1000 && Graph.Statistics().FramesDrawn < 7; ++Wait)
    Sleep(10);
  // The loop above ends at the seventh picture, so without this pause an eighth would go uncounted
  // and the exact comparison could not catch it.
  Sleep(200); // nothing more arrives after the last picture
  EXPECT_EQ(Graph.Statistics().FramesDrawn, 7);
  EXPECT_EQ(Graph.Statistics().FramesDropped, 0);
}

TEST_F(PlaybackGraphTest, SoundAndChannelFollowTheirCalls) {
  Graph.SetSource(5, 2);
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  IBasicAudio *Audio = nullptr;
  ASSERT_EQ(Graph.graph()->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&Audio)), S_OK);
  // Volumes run from -10000, silence, to 0, full, in hundredths of a decibel. The 1 lies outside
  // that range, so a first read that writes nothing fails the check.
  LONG Volume = 1;
  ASSERT_EQ(Audio->put_Volume(0), S_OK);
  Graph.Hide(1, 0);
  Audio->get_Volume(&Volume);
  EXPECT_EQ(Volume, -10000);
  Graph.Show(1, 0);
  Audio->get_Volume(&Volume);
  EXPECT_EQ(Volume, 0);
  // A volume the user turned down is not touched by hiding.
  Audio->put_Volume(-500);
  // At -500, five decibels down, the same call that silenced full volume above changes nothing.
  Graph.Hide(1, 0);
  Audio->get_Volume(&Volume);
  EXPECT_EQ(Volume, -500);
  Audio->Release();
  // Channel 0 comes last so that it is reached from another channel and cannot pass merely as a
  // starting value.
  for (int Channel : {1, 2, 0}) {
    Graph.SetAudioChannel(Channel);
    EXPECT_EQ(Graph.AudioChannel(), Channel);
  }
}

TEST_F(PlaybackGraphTest, AFileListWithoutAnyStarLoadsNothing) {
  Graph.SetSource(1, 2);
  EXPECT_EQ(Graph.Open("C:\\Caps\\0001.MPG"), 0);
  EXPECT_EQ(Graph.ErrorCode(), 8192);
  EXPECT_EQ(Graph.IsBuilt(), 0);
  // The failed Open leaves nothing to act on: running and setting the rate return 0, and the
  // length is 0.
  EXPECT_EQ(Graph.SeekAndRun(0, 0), 0);
  EXPECT_EQ(Graph.SetRate(1.0), 0);
  EXPECT_EQ(Graph.Duration(), 0.0);
}

TEST_F(PlaybackGraphTest, ASourceFilterRegisteredByTheProbePlays) {
  // The build folder is a host path, seen by the machine under drive Z: with backslashes, so
  // /x/bin becomes Z:\x\bin.
  std::string Bin = BIN_FOLDER;
  for (char &C : Bin)
    if (C == '/')
      C = '\\';
  Bin = "Z:" + Bin;
  // With 0 as its second argument the call takes the source filter's registration away, which the
  // failing Open below confirms before the probe puts it back.
  ASSERT_EQ(RegisterComponentFile(Bin + "\\netsrcfilt.dll", 0), 0);
  Graph.SetSource(5, 2);
  EXPECT_EQ(Graph.Open("SAMPLE"), 0);
  EXPECT_EQ(Graph.ErrorCode(), 8192);
  ASSERT_EQ(ProbeComponents(Bin), 1);
  Graph.SetSource(5, 2);
  EXPECT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
}

// Rate and position change while the graph plays; it is not rebuilt for
// either.
TEST_F(PlaybackGraphTest, RateAndPositionChangeWhileItPlays) {
  Graph.SetSource(5, 2);
  ASSERT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
  Graph.Hide(1, 1);
  // Kept only to be compared at the end: the same pointer then means the same graph lived through
  // every change.
  IGraphBuilder *Built = Graph.graph();
  ASSERT_EQ(Graph.SeekAndRun(0, 0), 1);
  EXPECT_EQ(Graph.State(), State_Running);
  struct Case {
    double Rate;
    int Result;
    double After;
  } const Cases[] = {{0.5, 1, 0.5}, {2.0, 1, 2.0}, {2.5, 0, 2.0}, {1.0, 1, 1.0}};
  for (const Case &C : Cases) {
    EXPECT_EQ(Graph.SetRate(C.Rate), C.Result) << C.Rate;
    EXPECT_DOUBLE_EQ(Graph.Rate(), C.After) << C.Rate;
  }
  ASSERT_EQ(Graph.Pause(), 1);
  EXPECT_EQ(Graph.State(), State_Paused);
  // Set while paused, so the position cannot run on before it is read and a millisecond of
  // tolerance is enough.
  ASSERT_EQ(Graph.SetPosition(0.1), 1);
  EXPECT_NEAR(Graph.Position(), 0.1, 0.001);
  // Running on from there keeps the position (start -1) and runs.
  ASSERT_EQ(Graph.SeekAndRun(-1, 0), 1);
  EXPECT_EQ(Graph.State(), State_Running);
  EXPECT_EQ(Graph.graph(), Built);
  EXPECT_EQ(Graph.Hold(1), 1);
  EXPECT_EQ(Graph.Hold(0), 1);
  Graph.TearDown();
  EXPECT_EQ(Graph.Hold(1), 0);
  EXPECT_EQ(Graph.SetPosition(0.1), 0);
}

// A machine without one of the decoder classes: 4098, and the graph empty.
TEST_F(PlaybackGraphTest, AMissingDecoderGivesItsCode) {
  // Each decoder is registered again before the next turn, so each failure comes from one missing
  // class alone.
  for (const char *Module : {"mvdecfilt.so", "madecfilt.so"}) {
    // The module stays loaded until both of its entries have been called, since their addresses
    // are good only that long.
    HMODULE Decoder = LoadLibrary((std::string("Z:") + BIN_FOLDER + "/" + Module).c_str());
    ASSERT_NE(Decoder, nullptr) << Module;
    auto Unregister =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Decoder, "DllUnregisterServer")));
    ASSERT_NE(Unregister, nullptr);
    ASSERT_EQ(Unregister(), S_OK) << Module;
    Graph.SetSource(5, 2);
    EXPECT_EQ(Graph.Open("SAMPLE"), 0) << Module;
    EXPECT_EQ(Graph.ErrorCode(), 4098) << Module;
    EXPECT_EQ(Graph.IsBuilt(), 0) << Module;
    auto Register =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Decoder, "DllRegisterServer")));
    ASSERT_EQ(Register(), S_OK) << Module;
    FreeLibrary(Decoder);
  }
  // With both decoders back the same graph object opens, so the failed attempts left nothing
  // behind in it.
  Graph.SetSource(5, 2);
  EXPECT_EQ(Graph.Open("SAMPLE"), 1) << Graph.ErrorCode();
}

// Local files: each path of the list ends with '*'; a path after the last
// one is not played.
TEST_F(PlaybackGraphTest, AFileListPlaysThePathsEndedByAStar) {
  // The pieces are joined into one movie; a piece with null Bytes ends the table.
  std::vector<uint8_t> Clip;
  for (const netsrc::ClipPiece *P = netsrc::BuiltInClipPieces; P->Bytes; ++P)
    Clip.insert(Clip.end(), P->Bytes, P->Bytes + P->Length);
  for (const char *Path : {"C:\\first.mpg", "C:\\second.mpg"}) {
    HANDLE File = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    WriteFile(File, Clip.data(), DWORD(Clip.size()), &Written, nullptr);
    CloseHandle(File);
  }
  const int64_t One = int64_t(Clip.size());
  struct Case {
    const char *List;
    int Opened;
    int64_t Bytes;
  } const Cases[] = {
      {"C:\\first.mpg*C:\\second.mpg*", 1, 2 * One},
      {"C:\\first.mpg*C:\\second.mpg", 1, One},
      {"C:\\first.mpg", 0, 0},
  };
  // One graph serves all the cases with no teardown between them. The last case fails after two
  // that opened, and its length must be 0, not the size of the list before it.
  for (const Case &C : Cases) {
    Graph.SetSource(1, 2);
    Graph.SetGrowing(0);
    EXPECT_EQ(Graph.Open(C.List), C.Opened) << C.List;
    int64_t Bytes = 0;
    double Seconds = 0;
    Graph.Length(Bytes, Seconds);
    EXPECT_EQ(Bytes, C.Bytes) << C.List;
    EXPECT_EQ(Graph.ErrorCode(), C.Opened ? 0 : 8192) << C.List;
  }
}

// Only a star completes a path: text after the last star is dropped, while a second star in a row
// completes an empty path, which is kept.
TEST(FileListTest, EachPathEndsWithAStar) {
  struct Case {
    const char *Name;
    std::vector<std::string> Paths;
  } const Cases[] = {
      {"", {}},
      {"a.mpg", {}},
      {"a.mpg*", {"a.mpg"}},
      {"a.mpg*b.smg*", {"a.mpg", "b.smg"}},
      {"a.mpg*b.smg", {"a.mpg"}},
      {"a.mpg**", {"a.mpg", ""}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(SplitFileList(C.Name), C.Paths) << C.Name;
}

TEST(PlaybackGraphBareTest, AMachineWithoutTheFiltersGivesPartMissing) {
  tavisk::kernel::test::TempRoot Root{"roamview-bare"};
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    // The inner scope destroys the graph before COM is shut down.
    CPlaybackGraph Graph;
    Graph.SetSource(5, 2);
    EXPECT_EQ(Graph.Open("SAMPLE"), 0);
    EXPECT_TRUE(Graph.ErrorCode() == 4097) << Graph.ErrorCode();
    EXPECT_EQ(Graph.IsBuilt(), 0);
  }
  CoUninitialize();
}

} // namespace
} // namespace roamview
