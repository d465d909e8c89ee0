// Coordination across real processes: what a live client of another
// program planted holds; what a killed one left behind does not.
#include "capgraph/capgraph_object.h"
#include "capgraph/reg_key.h"
#include "tools/testing/temp_machine_root.h"

#include <thread>

using namespace capgraph;

namespace {

struct SucceedingTv : CTVTunerMng {
  using CTVTunerMng::CTVTunerMng;
  HRESULT InitGraph(DWORD) override { return S_OK; }
};
struct SucceedingCapsule : CVideoCapsuleMng {
  using CVideoCapsuleMng::CVideoCapsuleMng;
  HRESULT InitGraph(HWND, DWORD) override { return S_OK; }
};
const ManagerFactory Succeeding = {
    [](CCapgraph *O, HRESULT *R, CTraceFile *T) -> std::unique_ptr<CTVTunerMng> {
      return std::make_unique<SucceedingTv>(O, R, T);
    },
    [](CCapgraph *O, HRESULT *R, CTraceFile *T) -> std::unique_ptr<CVideoCapsuleMng> {
      return std::make_unique<SucceedingCapsule>(O, R, T);
    },
};

class CapgraphProcesses : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    if (PreviewWhileRecording) {
      // Before anything reads the model: the lookup tables read it once.
      const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
      ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", PreviewWhileRecording, ModelFile.c_str()));
    }
    setManagerFactory(&Succeeding);
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "CapgraphProcessTest";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "CapgraphProcessTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HRESULT Result = S_OK;
    Object = static_cast<CCapgraph *>(CCapgraph::CreateInstance(nullptr, &Result));
    Object->NonDelegatingAddRef();
    IUnknown *Unknown = Object->GetOwner();
    Unknown->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph));
    Unknown->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner));
    Unknown->QueryInterface(IID_IQvxlVideoCapsule, reinterpret_cast<void **>(&Capsule));
    ASSERT_EQ(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_AREASETUP), S_OK);
    Mutex = CreateMutex(nullptr, FALSE, "AREASETUP");
  }
  void TearDown() override {
    stopPeer();
    if (Capgraph) {
      Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_AREASETUP);
      Capgraph->Release();
      Tuner->Release();
      Capsule->Release();
      Object->NonDelegatingRelease();
    }
    if (Mutex)
      CloseHandle(Mutex);
    setManagerFactory(nullptr);
    TempMachineRoot::TearDown();
  }

  // Starts the peer and waits (bounded) until it has planted its values.
  HWND startPeer(const std::string &Args) {
    setUserDword("PeerReady", 0);
    std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/capgraph_peer";
    std::string Line = "capgraph_peer " + Args;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Peer))
      return nullptr;
    for (int Waited = 0; Waited < 300; ++Waited) {
      if (DWORD Ready = userDword("PeerReady"))
        return windowOf(Ready);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }
  void stopPeer() {
    if (!Peer.hProcess)
      return;
    TerminateProcess(Peer.hProcess, 9);
    WaitForSingleObject(Peer.hProcess, 30000);
    CloseHandle(Peer.hThread);
    CloseHandle(Peer.hProcess);
    Peer = PROCESS_INFORMATION{};
  }

  // "0" or "1" to install a model that cannot or can show TV while it
  // records; null keeps the installed one.
  const char *PreviewWhileRecording = nullptr;
  HWND Me = nullptr;
  HANDLE Mutex = nullptr;
  PROCESS_INFORMATION Peer{};
  CCapgraph *Object = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  IQvxlVideoCapsule *Capsule = nullptr;
};

} // namespace

TEST_F(CapgraphProcesses, ALiveViewerHoldsTheTvGraphAndAKilledOneDoesNot) {
  HWND Viewer = startPeer("mutex:tvdeck value:hwndVR value:hwndGraphUserTV");
  ASSERT_NE(Viewer, nullptr);
  HWND Holder = nullptr;
  EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_AREASETUP, &Holder), E_FAIL);
  EXPECT_EQ(Holder, Viewer);
  EXPECT_EQ(userDword("hwndGraphUserTV"), valueOf(Viewer));
  stopPeer();
  EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_AREASETUP, &Holder), S_OK);
  EXPECT_EQ(Holder, nullptr);
  EXPECT_EQ(userDword("hwndGraphUserTV"), valueOf(Me));
  Tuner->ExitGraph(Me);
}

// The recorder asks for the TV graph while a live viewer previews with it.
// Where the hardware shows TV while it records, the recorder builds its own
// graph beside the viewer's and becomes the holder; elsewhere it is refused
// with the viewer as holder. Area setup is refused on either model.
class RecorderBesideViewer : public CapgraphProcesses, public ::testing::WithParamInterface<const char *> {
protected:
  RecorderBesideViewer() { PreviewWhileRecording = GetParam(); }
};

TEST_P(RecorderBesideViewer, OnlyAModelThatPreviewsWhileRecordingLetsTheRecorderIn) {
  const bool Preview = std::string(GetParam()) == "1";
  HWND Viewer = startPeer("mutex:tvdeck value:hwndVR value:hwndGraphUserTV");
  ASSERT_NE(Viewer, nullptr);
  HWND Holder = nullptr;
  EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_AREASETUP, &Holder), E_FAIL);
  EXPECT_EQ(Holder, Viewer);
  Holder = Me;
  if (Preview) {
    EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder), S_OK);
    EXPECT_EQ(Holder, nullptr);
    EXPECT_EQ(userDword("hwndGraphUserTV"), valueOf(Me));
    // The recorder now holds it: area setup is still kept out, with the
    // recorder named.
    Holder = nullptr;
    EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_AREASETUP, &Holder), E_FAIL);
    EXPECT_EQ(Holder, Me);
    Tuner->ExitGraph(Me);
  } else {
    EXPECT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder), E_FAIL);
    EXPECT_EQ(Holder, Viewer);
    EXPECT_EQ(userDword("hwndGraphUserTV"), valueOf(Viewer));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RecorderBesideViewer, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char *> &Info) {
                           return std::string(Info.param) == "1" ? "PreviewsWhileRecording" : "GivesTvUp";
                         });

TEST_F(CapgraphProcesses, TheCapsuleGraphIsHeldByAnyLiveWindow) {
  HWND Player = startPeer("value:hwndGraphUserVC");
  ASSERT_NE(Player, nullptr);
  HWND Holder = nullptr;
  EXPECT_EQ(Capsule->InitGraph(Me, 0, &Holder, 3, 0, 0, 0), E_FAIL);
  EXPECT_EQ(Holder, Player);
  stopPeer();
  EXPECT_EQ(Capsule->InitGraph(Me, 0, &Holder, 3, 0, 0, 0), S_OK);
  EXPECT_EQ(userDword("hwndGraphUserVC"), valueOf(Me));
  // Now this program's own live window holds it: asking again is refused.
  EXPECT_EQ(Capsule->InitGraph(Me, 0, &Holder, 3, 0, 0, 0), E_FAIL);
  EXPECT_EQ(Holder, Me);
  Capsule->ExitGraph(Me);
}

TEST_F(CapgraphProcesses, TheRecordersValuesLastOnlyWhileItRuns) {
  HWND Recorder = startPeer("mutex:Kvl_R value:hwndRM dword:Recording_Status=5 dword:Recording_TapeID=42");
  ASSERT_NE(Recorder, nullptr);
  DWORD Status = 0, Tape = 0;
  EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
  EXPECT_EQ(Capgraph->get_RecordingTapeID(&Tape), S_OK);
  EXPECT_EQ(Status, 5u);
  EXPECT_EQ(Tape, 42u);
  stopPeer();
  EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
  EXPECT_EQ(Capgraph->get_RecordingTapeID(&Tape), S_OK);
  EXPECT_EQ(Status, 0u);
  EXPECT_EQ(Tape, 0u);
  EXPECT_EQ(userDword("Recording Status"), 0u);
  EXPECT_EQ(userDword("Recording TapeID"), 0u);
}

// A live recorder window without its "Kvl_R" mutex does not count; the
// network server has no mutex to test.
TEST_F(CapgraphProcesses, MutexesDecideWhoCounts) {
  HWND Window = startPeer("value:hwndRM value:hwndTVSERVER dword:Recording_Status=5");
  ASSERT_NE(Window, nullptr);
  HWND Got = nullptr;
  EXPECT_EQ(Capgraph->get_Hwnd(&Got, CAPGRAPH_CLIENT_TVSERVER), S_OK);
  EXPECT_EQ(Got, Window);
  DWORD Status = 9;
  EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
  EXPECT_EQ(Status, 0u);
  EXPECT_EQ(Capgraph->get_Hwnd(&Got, CAPGRAPH_CLIENT_RECORDER), S_OK);
  EXPECT_EQ(Got, nullptr);
}

// A second recorder that starts while another program's recorder records
// does not take its place: the recorder keeps its notices and the status it
// publishes, and the second one's exit takes nothing of it back. An idle
// recorder's place goes to the last one to start, and back to nobody when
// that one exits.
TEST_F(CapgraphProcesses, ASecondRecorderLeavesARecordingRecordersPlace) {
  struct Case {
    const char *Name;
    DWORD Status; // what the first recorder publishes
    bool SecondTakesThePlace;
  } const Cases[] = {{"recording", 5, false}, {"idle", 0, true}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    HWND First = startPeer("mutex:Kvl_R value:hwndRM dword:Recording_Status=" + std::to_string(C.Status) +
                           " dword:Recording_TapeID=42");
    ASSERT_NE(First, nullptr);
    HRESULT Result = S_OK;
    auto *Second = static_cast<CCapgraph *>(CCapgraph::CreateInstance(nullptr, &Result));
    Second->NonDelegatingAddRef();
    ICapgraph *SecondCapgraph = nullptr;
    Second->GetOwner()->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&SecondCapgraph));
    ASSERT_NE(SecondCapgraph, nullptr);
    ASSERT_EQ(SecondCapgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_RECORDER), S_OK);

    HWND Recorder = nullptr;
    DWORD Status = 99, Tape = 99;
    EXPECT_EQ(Capgraph->get_Hwnd(&Recorder, CAPGRAPH_CLIENT_RECORDER), S_OK);
    EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
    EXPECT_EQ(Capgraph->get_RecordingTapeID(&Tape), S_OK);
    EXPECT_EQ(Recorder, C.SecondTakesThePlace ? Me : First);
    EXPECT_EQ(Status, C.Status);
    EXPECT_EQ(Tape, C.SecondTakesThePlace ? 0u : 42u);

    EXPECT_EQ(SecondCapgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER), S_OK);
    EXPECT_EQ(userDword("hwndRM"), C.SecondTakesThePlace ? 0u : valueOf(First));
    EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
    EXPECT_EQ(Status, C.Status) << "the first recorder's status reads while it lives";
    SecondCapgraph->Release();
    Second->NonDelegatingRelease();
    stopPeer();
  }
}
