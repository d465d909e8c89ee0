// The capsule playback graph as InitGraph builds it for a tape: the
// splitter of the tape's MPEG type, progscan for full-height pictures when
// nothing is being recorded, and the decoder's properties.
#include "capgraph/capgraph.h"
#include "capgraph/decoder_level.h"
#include "capgraph/graph_probe.h"
#include "capgraph/reg_key.h"
#include "filters/encmux/tests/recording_fixture.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/render_interfaces.h"
#include "vaultdb/vaultdb.h"

#include <utility>

namespace {

using encmux::test::Ref;

// The first property reads 0 when progscan sits in the graph and 1 when the decoder de-interlaces;
// the second is compared with what decoderLevelWord makes of a decode level.
constexpr DWORD PropDeinterlace = 1025, PropDecoderLevel = 1030;

// SetUp creates the component through the class identifier that qualtab gives and joins it as a
// viewer. Each test then makes its tapes, builds a playback graph with InitGraph and looks inside
// it through the probe interface. No graph exists until a test asks for one.
class CapsuleGraph : public encmux::test::RecordingTest {
protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that function, so this has to stop
    // the derived part as well.
    if (HasFatalFailure())
      return;
    TaviskAttachLinkedLibraries();
    GUID Clsid{};
    ASSERT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
    ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, Capgraph.out()), S_OK);
    ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlVideoCapsule, Capsule.out()), S_OK);
    ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed half way, so either pointer may still be null.
    // ExitGraph is repeated here for tests that leave their graph open, either by design or
    // because an ASSERT ended them early. The graph is left before the component, and both are
    // released before the base class takes its fixture down.
    if (Capsule.P) {
      Capsule->ExitGraph(clientWindow());
      std::exchange(Capsule.P, nullptr)->Release();
    }
    if (Capgraph.P) {
      Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
      std::exchange(Capgraph.P, nullptr)->Release();
    }
    RecordingTest::TearDown();
  }

  // The new tape has a quality but no movie data, which is the state the "no data" cases need;
  // writeHead adds data afterwards.
  DWORD tapeOf(int Quality) {
    DWORD TapeID = 0;
    EXPECT_EQ(KavoCreateTapeWithSuffix(clientWindow(), &TapeID, "graph", 1, "tests", 0, DWORD(Quality)), 0u);
    return TapeID;
  }

  // Movie data that begins with a pack header of the given MPEG version.
  void writeHead(DWORD TapeID, bool Mpeg2) {
    TapeInfo *Tape = nullptr;
    ASSERT_EQ(KavoOpenTape(clientWindow(), &Tape, TapeID, 1), 0u);
    // Only the first 14 or 12 bytes are overwritten by a header; the rest stays 0xFF, so nothing
    // but that header can tell the MPEG version.
    std::vector<BYTE> Data(4096, 0xFF);
    const BYTE Mpeg2Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const BYTE Mpeg1Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91};
    if (Mpeg2)
      std::copy(std::begin(Mpeg2Pack), std::end(Mpeg2Pack), Data.begin());
    else
      std::copy(std::begin(Mpeg1Pack), std::end(Mpeg1Pack), Data.begin());
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(clientWindow(), Data.data(), DWORD(Data.size()), 0, &Written, Tape), 0u);
    // The tape is closed here, so InitGraph later opens it with the head already written.
    EXPECT_EQ(KavoCloseTape(clientWindow(), Tape), 0u);
  }

  // Asks the component for its present graph on each call, so it can be used again after every
  // InitGraph. The name must be the filter's full name in the graph. Without a graph the answer is
  // false.
  bool holds(const char *Name) {
    Ref<ITaviskGraphProbe> Probe;
    EXPECT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
    Ref<IFilterGraph> Graph;
    EXPECT_EQ(Probe->GetCapsuleGraph(&Graph.P), S_OK);
    Ref<IBaseFilter> Filter;
    return Graph.P && Graph->FindFilterByName(Name, &Filter.P) == S_OK;
  }

  // The first quality of the table that Pick accepts, or -1.
  template <class F> static int qualityWhere(F Pick) {
    for (int Tq = 0; Tq < QualtabGetTapeQualityNum(); ++Tq)
      if (Pick(Tq))
        return Tq;
    return -1;
  }
  // Gives -1 when the table has no size for the quality. Callers that look for a low picture must
  // therefore also ask for a height above 0, since -1 is below 480 too.
  static int heightOf(int Tq) {
    int Height = 0, Width = 0;
    return QualtabGetImageSize(&Height, &Width, Tq) == 0 ? Height : -1;
  }

  Ref<ICapgraph> Capgraph;
  Ref<IQvxlVideoCapsule> Capsule;
};

// Each case gets a tape of its own. With data present its first pack decides: a tape of MPEG-1
// quality that begins with an MPEG-2 pack must get "MPEG2 Splitter". The quality decides only
// while the tape is empty.
TEST_F(CapsuleGraph, TheSplitterFollowsTheFirstPackAndTheQualityOnlyWithoutData) {
  const int Mpeg1Quality = qualityWhere([](int Tq) { return QualtabGetMPEGType(Tq) == 1; });
  const int Mpeg2Quality = qualityWhere([](int Tq) { return QualtabGetMPEGType(Tq) == 2; });
  ASSERT_GE(Mpeg1Quality, 0);
  ASSERT_GE(Mpeg2Quality, 0);
  struct Case {
    const char *Name;
    int Quality;
    int Head; // -1 no data, 1 an MPEG-1 pack, 2 an MPEG-2 pack
    const char *Splitter;
  } Cases[] = {
      {"MPEG-1 quality, no data", Mpeg1Quality, -1, "MPEG1 Stream Splitter"},
      {"MPEG-2 quality, no data", Mpeg2Quality, -1, "MPEG2 Splitter"},
      // What SetEncParams records, whatever the quality says.
      {"MPEG-1 quality, MPEG-2 data", Mpeg1Quality, 2, "MPEG2 Splitter"},
      {"MPEG-2 quality, MPEG-1 data", Mpeg2Quality, 1, "MPEG1 Stream Splitter"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    DWORD TapeID = tapeOf(C.Quality);
    // Head -1 skips the write and leaves the tape empty; 1 and 2 write a pack of that version.
    if (C.Head > 0)
      writeHead(TapeID, C.Head == 2);
    HWND Holder = nullptr;
    ASSERT_EQ(Capsule->InitGraph(clientWindow(), 0, &Holder, TapeID, 0, 0, 0), S_OK);
    EXPECT_TRUE(holds(C.Splitter));
    // The graph is closed inside the loop so that the next case builds one for its own tape.
    EXPECT_EQ(Capsule->ExitGraph(clientWindow()), S_OK);
  }
}

// progscan de-interlaces full-height pictures when nothing is recorded;
// otherwise the decoder de-interlaces (property 1025 = 1) and the decode
// level allows for the recording.
TEST_F(CapsuleGraph, ProgscanOnlyForFullHeightPicturesWhileNothingRecords) {
  const int Full = DWORD(QualtabGetDefaultTapeQuality());
  const int Low = qualityWhere([](int Tq) { return heightOf(Tq) > 0 && heightOf(Tq) < 480; });
  // The cases below rest on the default quality being full height, so a model with another default
  // stops the test here.
  ASSERT_EQ(heightOf(Full), 480);
  ASSERT_GE(Low, 0);
  DWORD FullTape = tapeOf(Full), LowTape = tapeOf(Low);

  struct Case {
    const char *Name;
    DWORD TapeID;
    bool Recording;
    bool Progscan;
  } Cases[] = {
      {"full height", FullTape, false, true},
      {"low height", LowTape, false, false},
      {"full height while recording", FullTape, true, false},
  };
  // A live recorder: its window, its mutex and its status.
  HANDLE Recorder = nullptr;
  // The recording case has to come last: the mutex and the values it sets stay in place for the
  // rest of the loop, and a case after it would see a recorder too.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Recording) {
      // The mutex is created without being owned; the open handle is what keeps the name in
      // existence until the loop is over.
      Recorder = CreateMutex(nullptr, FALSE, "Kvl_R");
      capgraph::setUserDword("hwndRM", capgraph::valueOf(clientWindow()));
      capgraph::setUserDword("Recording Status", 1);
      // The tape said to be recording is the low one, which is why Low is the second argument of
      // the expected level below.
      capgraph::setUserDword("Recording TapeID", LowTape);
    }
    HWND Holder = nullptr;
    ASSERT_EQ(Capsule->InitGraph(clientWindow(), 0, &Holder, C.TapeID, 0, 0, 0), S_OK);
    EXPECT_EQ(holds("Corvane progscan"), C.Progscan);
    // 7 is neither 0 nor 1, so a de-interlace property that was never written fails the
    // comparison.
    DWORD Deinterlace = 7, Level = 7;
    EXPECT_EQ(Capsule->GetDecoderProperty(PropDeinterlace, &Deinterlace), S_OK);
    EXPECT_EQ(Deinterlace, C.Progscan ? 0u : 1u);
    EXPECT_EQ(Capsule->GetDecoderProperty(PropDecoderLevel, &Level), S_OK);
    const int Quality = C.TapeID == FullTape ? Full : Low;
    // For the third case this is the level for playing Full while Low is recorded; the first two
    // take the plain level of their own quality.
    const int Expected = C.Recording ? QualtabGetDecordLvWhenRecording(Quality, Low) : QualtabGetDecordLv(Quality);
    EXPECT_EQ(Level, capgraph::decoderLevelWord(Expected));
    EXPECT_EQ(Capsule->ExitGraph(clientWindow()), S_OK);
  }
  if (Recorder)
    CloseHandle(Recorder);
}

TEST_F(CapsuleGraph, AudioModesWithoutAGraphAndTheOnePixelRectangle) {
  // 77 is a marker: it must survive the call, which succeeds without writing a mode.
  DWORD Mode = 77;
  EXPECT_EQ(Capsule->GetAudioMode(&Mode), S_OK); // no selector yet: left alone
  EXPECT_EQ(Mode, 77u);
  HWND Holder = nullptr;
  ASSERT_EQ(Capsule->InitGraph(clientWindow(), 0, &Holder, tapeOf(QualtabGetDefaultTapeQuality()), 0, 0, 0), S_OK);
  struct Case {
    DWORD Set;
    HRESULT Result;
    DWORD Read;
  } Cases[] = {{0x12, S_OK, 0x12}, {0x22, S_OK, 0x22}, {0x42, S_OK, 0x42}, {0x02, E_FAIL, 0x42}};
  // The order matters. The last case sets 0x02, is refused, and must still read the 0x42 that the
  // case before it left behind.
  for (const Case &C : Cases) {
    EXPECT_EQ(Capsule->SetAudioMode(C.Set), C.Result) << C.Set;
    EXPECT_EQ(Capsule->GetAudioMode(&Mode), S_OK);
    EXPECT_EQ(Mode, C.Read) << C.Set;
  }
  // The rectangle runs from 30 to 31, one pixel wide. The renderer is expected to hold 200 to 201
  // instead: the same width at another place.
  EXPECT_EQ(Capsule->SetVideoPosition(clientWindow(), 30, 40, 31, 90, 0), S_OK);
  // The position is read from the renderer itself, reached through the probe, because that shows
  // what the component really passed on.
  Ref<ITaviskGraphProbe> Probe;
  ASSERT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
  Ref<IFilterGraph> Graph;
  ASSERT_EQ(Probe->GetCapsuleGraph(&Graph.P), S_OK);
  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<IVMRWindowlessControl> Windowless;
  ASSERT_EQ(Renderer->QueryInterface(IID_IVMRWindowlessControl, Windowless.out()), S_OK);
  RECT Source{}, Target{};
  ASSERT_EQ(Windowless->GetVideoPosition(&Source, &Target), S_OK);
  EXPECT_EQ(Target.left, 200);
  EXPECT_EQ(Target.right, 201);
  // A window other than the one the graph was built for is answered with S_FALSE, which SUCCEEDED
  // would still accept, so the exact value is compared.
  EXPECT_EQ(Capsule->SetVideoPosition(reinterpret_cast<HWND>(0x7777), 0, 0, 9, 9, 0), S_FALSE);
}

} // namespace
