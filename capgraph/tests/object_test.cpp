// The component object in process, on a machine set up as the installation
// sets it up: client coordination through the per-user values, the graph
// holders, the mute bracket, the colour key and the constant answers.
#include "capgraph/capgraph_object.h"
#include "capgraph/reg_key.h"
#include "tools/testing/temp_machine_root.h"

#include <filesystem>
#include <fstream>

using namespace capgraph;

namespace {

// Managers whose graph operations succeed, so that the rules around them
// can be seen on their success paths.
int LiveManagers = 0;
// Counts itself in LiveManagers for as long as it lives, so a test can see when the object creates
// its managers and when it lets them go.
struct FakeTv : CTVTunerMng {
  using CTVTunerMng::CTVTunerMng;
  // Has the same parameters as the inherited constructor and so hides it: a fake made by the
  // factory goes through here and is counted.
  FakeTv(CCapgraph *O, HRESULT *R, CTraceFile *T) : CTVTunerMng(O, R, T) { ++LiveManagers; }
  ~FakeTv() override { --LiveManagers; }
  // Succeeds without building a graph, so code that goes on to use the graph still meets a manager
  // that has none.
  HRESULT InitGraph(DWORD) override { return S_OK; }
};
struct FakeCapsule : CVideoCapsuleMng {
  FakeCapsule(CCapgraph *O, HRESULT *R, CTraceFile *T) : CVideoCapsuleMng(O, R, T) { ++LiveManagers; }
  ~FakeCapsule() override { --LiveManagers; }
  HRESULT InitGraph(HWND, DWORD) override { return S_OK; }
};
// Kept at namespace scope because SetUp hands out its address, which has to stay valid until
// TearDown puts nullptr in its place.
const ManagerFactory Fakes = {
    [](CCapgraph *O, HRESULT *R, CTraceFile *T) -> std::unique_ptr<CTVTunerMng> {
      return std::make_unique<FakeTv>(O, R, T);
    },
    [](CCapgraph *O, HRESULT *R, CTraceFile *T) -> std::unique_ptr<CVideoCapsuleMng> {
      return std::make_unique<FakeCapsule>(O, R, T);
    },
};

// The pointer returned carries a reference that the caller must release. EXPECT is used because
// ASSERT cannot return from a function with a result; after a failed query the test goes on.
template <class I> I *query(IUnknown *Unknown, REFIID Iid) {
  I *Out = nullptr;
  EXPECT_EQ(Unknown->QueryInterface(Iid, reinterpret_cast<void **>(&Out)), S_OK);
  return Out;
}

// Gives each test a machine root of its own and one component object, whose four interfaces are
// queried up front. The tests call InitCapgraph themselves, so they can also look at the object
// before it has managers.
class CapgraphObject : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be asked
    // for here before building on the machine root.
    if (HasFatalFailure())
      return;
    // Has to come before a test calls InitCapgraph, because the managers are made there.
    setManagerFactory(&Fakes);
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "CapgraphTest";
    RegisterClass(&Class);
    HRESULT Result = S_OK;
    Object = static_cast<CCapgraph *>(CCapgraph::CreateInstance(nullptr, &Result));
    ASSERT_EQ(Result, S_OK);
    // A DirectShow base class object starts with a count of zero. This takes the fixture's own
    // reference, so that releasing a queried interface cannot delete the object while tests still
    // use it.
    Object->NonDelegatingAddRef();
    // A borrowed pointer: no reference is added for it, so TearDown does not release it.
    Unknown = Object->GetOwner();
    Capgraph = query<ICapgraph>(Unknown, IID_ICapgraph);
    Tuner = query<IQvxlTVTuner>(Unknown, IID_IQvxlTVTuner);
    Capsule = query<IQvxlVideoCapsule>(Unknown, IID_IQvxlVideoCapsule);
    Mixer = query<IQvxlMixer>(Unknown, IID_IQvxlMixer);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at a failed ASSERT, so some of these may still be
    // null.
    for (IUnknown *I : std::initializer_list<IUnknown *>{Capgraph, Tuner, Capsule, Mixer})
      if (I)
        I->Release();
    // Gives back the fixture's own reference after the interfaces. The fake managers' factory is
    // withdrawn only after that.
    if (Object)
      Object->NonDelegatingRelease();
    setManagerFactory(nullptr);
    TempMachineRoot::TearDown();
  }
  HWND window() { return CreateWindowEx(0, "CapgraphTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); }

  CCapgraph *Object = nullptr;
  IUnknown *Unknown = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  IQvxlVideoCapsule *Capsule = nullptr;
  IQvxlMixer *Mixer = nullptr;
};

} // namespace

TEST_F(CapgraphObject, InitRecordsTheClientWindowAndExitClearsIt) {
  HWND Viewer = window();
  ASSERT_EQ(Capgraph->InitCapgraph(Viewer, CAPGRAPH_CLIENT_VIEWER), S_OK);
  // One tuner manager and one capsule manager, both made by InitCapgraph; ExitCapgraph destroys
  // both, which brings the count back to 0 below.
  EXPECT_EQ(LiveManagers, 2);
  EXPECT_EQ(userDword("hwndVR"), valueOf(Viewer));
  EXPECT_EQ(userDword("Channel"), 1u); // per-user defaults written
  EXPECT_EQ(userDword("MAX Recording Time"), 43200u);
  EXPECT_EQ(Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER), S_OK);
  EXPECT_EQ(LiveManagers, 0);
  EXPECT_EQ(userDword("hwndVR"), 0u);
}

TEST_F(CapgraphObject, AnUnknownClientOrAnIncompleteMachineTableFails) {
  EXPECT_EQ(Capgraph->InitCapgraph(window(), 3), E_FAIL);
  Capgraph->ExitCapgraph(3);
  HKEY Key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(CapgraphKey) + "\\Input2").c_str(), 0, KEY_ALL_ACCESS,
                         &Key),
            ERROR_SUCCESS);
  // Taking a single value out of one input's key is enough to make the table incomplete. The
  // client below is a valid one, so the failure comes from the table.
  RegDeleteValue(Key, "BAND");
  RegCloseKey(Key);
  EXPECT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), E_FAIL);
  // A failed InitCapgraph leaves no window behind, so other programs do not take this client for a
  // running one.
  EXPECT_EQ(userDword("hwndVR"), 0u);
}

// A stored window counts only while the client's single-instance mutex
// exists (none for the network server) and the window lives; a stale one
// is cleared, and so are the recorder's status and tape ID.
TEST_F(CapgraphObject, StaleClientWindowsAndRecordingValuesReadZero) {
  ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  HWND Live = window();
  HWND Gone = window();
  // The handle keeps its nonzero value but no longer names a window, which is what a client that
  // ended without ExitCapgraph leaves in its value.
  DestroyWindow(Gone);
  // Each row varies one condition. In the second, the window lives but no mutex exists: get_Hwnd
  // gives null, hwndRM becomes 0, and the status 3 and tape ID 77 read 0.
  struct Case {
    DWORD Client;
    const char *Value;
    const char *Mutex;
    HWND Stored;
    bool Kept;
  } const Cases[] = {
      {CAPGRAPH_CLIENT_RECORDER, "hwndRM", "Kvl_R", Live, true},
      {CAPGRAPH_CLIENT_RECORDER, "hwndRM", nullptr, Live, false}, // no mutex
      {CAPGRAPH_CLIENT_RECORDER, "hwndRM", "Kvl_R", Gone, false},
      {CAPGRAPH_CLIENT_AREASETUP, "hwndAREASETUP", "AREASETUP", Live, true},
      {CAPGRAPH_CLIENT_TVSERVER, "hwndTVSERVER", nullptr, Live, true}, // tests no mutex
      {CAPGRAPH_CLIENT_TVSERVER, "hwndTVSERVER", nullptr, Gone, false},
  };
  for (const Case &C : Cases) {
    HANDLE Mutex = C.Mutex ? CreateMutex(nullptr, FALSE, C.Mutex) : nullptr;
    // Written straight into the per-user values, as if another process had left them there. They
    // are set anew for each row because a stale row clears them.
    setUserDword(C.Value, valueOf(C.Stored));
    setUserDword("Recording Status", 3);
    setUserDword("Recording TapeID", 77);
    HWND Got = nullptr;
    // The call succeeds for a stale entry too, so a caller has to test the window for null and not
    // rely on the result.
    EXPECT_EQ(Capgraph->get_Hwnd(&Got, C.Client), S_OK);
    EXPECT_EQ(Got, C.Kept ? C.Stored : nullptr) << C.Value;
    EXPECT_EQ(userDword(C.Value), C.Kept ? valueOf(C.Stored) : 0u) << C.Value;
    if (C.Client == CAPGRAPH_CLIENT_RECORDER) {
      DWORD Status = 0, Tape = 0;
      EXPECT_EQ(Capgraph->get_RecordingStatus(&Status), S_OK);
      EXPECT_EQ(Capgraph->get_RecordingTapeID(&Tape), S_OK);
      EXPECT_EQ(Status, C.Kept ? 3u : 0u);
      EXPECT_EQ(Tape, C.Kept ? 77u : 0u);
      EXPECT_EQ(userDword("Recording Status"), C.Kept ? 3u : 0u);
    }
    // The named mutex lives as long as a handle to it is open. Left open, the first row's Kvl_R
    // would still exist in the second row, which expects none.
    if (Mutex)
      CloseHandle(Mutex);
  }
}

TEST_F(CapgraphObject, TheTvGraphHasOneClientUserAndTheCapsuleGraphOneLiveUser) {
  HWND Viewer = window();
  ASSERT_EQ(Capgraph->InitCapgraph(Viewer, CAPGRAPH_CLIENT_VIEWER), S_OK);
  // The viewer's stored window counts as a client's only while this mutex exists. Without it the
  // second InitGraph below would not be refused.
  HANDLE Mutex = CreateMutex(nullptr, FALSE, "tvdeck");
  // Starts as a value that is not null, so the check for nullptr shows that a successful InitGraph
  // writes it.
  HWND Holder = reinterpret_cast<HWND>(1);
  ASSERT_EQ(Tuner->InitGraph(Viewer, CAPGRAPH_CLIENT_VIEWER, &Holder), S_OK);
  EXPECT_EQ(Holder, nullptr);
  EXPECT_EQ(userDword("hwndGraphUserTV"), valueOf(Viewer));
  // The holder is a client window: even its own program is refused.
  EXPECT_EQ(Tuner->InitGraph(window(), CAPGRAPH_CLIENT_VIEWER, &Holder), E_FAIL);
  // On a refusal the caller learns which window holds the graph.
  EXPECT_EQ(Holder, Viewer);
  EXPECT_EQ(Tuner->ExitGraph(Viewer), S_OK);
  EXPECT_EQ(userDword("hwndGraphUserTV"), 0u);
  // A live window that is no client's does not hold the graph.
  setUserDword("hwndGraphUserTV", valueOf(window()));
  // InitGraph takes the graph over from the stored window, although that window is alive, because
  // no client has registered it.
  EXPECT_EQ(Tuner->InitGraph(Viewer, CAPGRAPH_CLIENT_VIEWER, &Holder), S_OK);
  Tuner->ExitGraph(Viewer);

  ASSERT_EQ(Capsule->InitGraph(Viewer, 0, &Holder, 5, 0, 0, 0), S_OK);
  EXPECT_EQ(userDword("hwndGraphUserVC"), valueOf(Viewer));
  // Asking again does not renew the hold: the same window has to call ExitGraph before it can have
  // the graph once more.
  EXPECT_EQ(Capsule->InitGraph(Viewer, 0, &Holder, 5, 0, 0, 0), E_FAIL); // its own window too
  EXPECT_EQ(Holder, Viewer);
  EXPECT_EQ(Capsule->ExitGraph(Viewer), S_OK);
  EXPECT_EQ(userDword("hwndGraphUserVC"), 0u);
  CloseHandle(Mutex);
}

// The master line is muted around a playback graph change and comes back
// unless the user had muted it.
TEST_F(CapgraphObject, PlaybackChangesKeepTheUsersMute) {
  HWND Viewer = window();
  ASSERT_EQ(Capgraph->InitCapgraph(Viewer, CAPGRAPH_CLIENT_VIEWER), S_OK);
  // Runs once with the line open and once with it muted, so restoring a fixed state instead of the
  // earlier one would fail one of the two rounds.
  for (DWORD Before : {0u, 1u}) {
    ASSERT_EQ(Mixer->put_Mute(Before, 0, CAPGRAPH_SOURCE_MASTER), S_OK);
    HWND Holder = nullptr;
    ASSERT_EQ(Capsule->InitGraph(Viewer, 0, &Holder, 5, 0, 0, 0), S_OK);
    // Neither 0 nor 1, so a get_Mute that wrote nothing would show.
    DWORD After = 7;
    EXPECT_EQ(Mixer->get_Mute(&After, 0, CAPGRAPH_SOURCE_MASTER), S_OK);
    EXPECT_EQ(After, Before);
    // The failing path matters as much as the successful one: the mute has to be lifted again even
    // when StartPlay gives up early.
    EXPECT_EQ(Capsule->StartPlay(), E_POINTER); // the fake built no graph
    EXPECT_EQ(Mixer->get_Mute(&After, 0, CAPGRAPH_SOURCE_MASTER), S_OK);
    EXPECT_EQ(After, Before);
    // Frees the graph for the next round, whose InitGraph would otherwise be refused because this
    // live window still holds it.
    Capsule->ExitGraph(Viewer);
  }
}

TEST_F(CapgraphObject, SourceVolumesApplyOnlyBelowTheThreshold) {
  // Input 0's line is the wave line, where "Vol Play" goes.
  struct Case {
    DWORD VolPlay;
    bool Applied;
  } const Cases[] = {{65535, true}, {65536, false}, {0x20000, false}, {1234, true}};
  for (const Case &C : Cases) {
    CMixerCtrl Probe;
    ASSERT_EQ(Probe.Open(nullptr, ""), S_OK);
    // Puts a known level on the line first. The first row leaves 65535 there; the second resets it
    // to 4321 and must still find 4321, since 65536 is not applied.
    ASSERT_EQ(Probe.SourceVolumeWrite("Wave", 0, 4321), S_OK);
    // Has to be in the registry before InitCapgraph runs, and the object is the same one in every
    // row, so the value is read anew each time.
    writeDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Vol Play", C.VolPlay);
    ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
    Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
    // Read the raw value back through a source of its own.
    HMIXER Handle = nullptr;
    ASSERT_EQ(mixerOpen(&Handle, 0, 0, 0, 0), MMSYSERR_NOERROR);
    MIXERLINE Line{};
    Line.cbStruct = sizeof Line;
    Line.dwDestination = 0;
    Line.dwSource = 0; // "Wave"
    // With the source flag the line is found by its destination and source numbers, and the call
    // fills in the line ID that the control query needs.
    ASSERT_EQ(mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(Handle), &Line,
                               MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
              MMSYSERR_NOERROR);
    MIXERCONTROL Control{};
    MIXERLINECONTROLS Query{};
    Query.cbStruct = sizeof Query;
    Query.dwLineID = Line.dwLineID;
    // Asks for the line's one volume control by type, so the count is 1 and the size is that of a
    // single MIXERCONTROL.
    Query.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    Query.cControls = 1;
    Query.cbmxctrl = sizeof Control;
    Query.pamxctrl = &Control;
    ASSERT_EQ(mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(Handle), &Query,
                                   MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLDETAILS_UNSIGNED Value[2]{};
    MIXERCONTROLDETAILS Details{};
    Details.cbStruct = sizeof Details;
    Details.dwControlID = Control.dwControlID;
    Details.cChannels = 2;
    // The size of one channel's entry, not of the whole array; the mixer multiplies it by the
    // channel count.
    Details.cbDetails = sizeof Value[0];
    Details.paDetails = Value;
    ASSERT_EQ(mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(Handle), &Details, MIXER_OBJECTF_HMIXER),
              MMSYSERR_NOERROR);
    mixerClose(Handle);
    EXPECT_EQ(Value[0].dwValue, C.Applied ? C.VolPlay : 4321u) << C.VolPlay;
  }
}

TEST_F(CapgraphObject, TheMixerSourceTableFollowsTheInputs) {
  // The table can be read without InitCapgraph, from the object as SetUp created it.
  ASSERT_EQ(Object->sourceCount(), 4u);
  EXPECT_EQ(Object->source(0).Line, "Wave");
  EXPECT_EQ(Object->source(0).Kind, 1u);
  EXPECT_EQ(Object->source(2).Line, "Line In");
  EXPECT_EQ(Object->source(2).Kind, 5u);
  EXPECT_EQ(Object->mixerDeviceName(), "Tavisk Capture Audio");
}

TEST_F(CapgraphObject, ElevenInputsLeaveTheMixerSourceTableEmpty) {
  writeDword(HKEY_LOCAL_MACHINE, CapgraphKey, "Input Num", 11);
  // The machine already has inputs 0 to 3, so adding 4 to 10 makes the eleven that the count
  // promises.
  for (DWORD N = 4; N < 11; ++N) {
    RegKey Sub;
    ASSERT_TRUE(Sub.Create(HKEY_LOCAL_MACHINE, std::string(CapgraphKey) + "\\Input" + std::to_string(N)));
    Sub.SetDword("Index", N);
    Sub.SetDword("Type", 0x1000);
    Sub.SetString("Application Disp", "More");
    Sub.SetString("AudioMixer Source", "Line In");
    Sub.SetString("Crossbar Audio Name", "Audio Line In");
    Sub.SetDword("Channel", 102);
    // Needed even though no check reads it: InitCapgraph fails when an input lacks its BAND, and
    // this test expects it to succeed.
    Sub.SetDword("BAND", 0);
  }
  HRESULT Result = S_OK;
  // A second object is needed because the fixture's own was created before the extra inputs were
  // written.
  auto *Eleven = static_cast<CCapgraph *>(CCapgraph::CreateInstance(nullptr, &Result));
  Eleven->NonDelegatingAddRef();
  // Too many inputs empty the whole table; the first ones are not kept. InitCapgraph still
  // succeeds, and it is the mixer calls for an input that fail.
  EXPECT_EQ(Eleven->sourceCount(), 0u);
  IQvxlMixer *M = query<IQvxlMixer>(Eleven->GetOwner(), IID_IQvxlMixer);
  ICapgraph *C = query<ICapgraph>(Eleven->GetOwner(), IID_ICapgraph);
  ASSERT_EQ(C->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  DWORD Muted = 0;
  EXPECT_EQ(M->get_Mute(&Muted, 0, 1), E_FAIL); // no line for input 1
  C->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  C->Release();
  M->Release();
  Eleven->NonDelegatingRelease();
}

TEST_F(CapgraphObject, MixerRefusalsAndTheRecordingSelector) {
  ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  DWORD Volume = 0;
  EXPECT_EQ(Mixer->get_Volume(&Volume, 1, 3), E_FAIL);
  EXPECT_EQ(Mixer->get_Volume(&Volume, 1, CAPGRAPH_SOURCE_MASTER), S_OK);
  EXPECT_EQ(Mixer->put_Volume(40000, 0, CAPGRAPH_SOURCE_MASTER), S_OK);
  EXPECT_EQ(Mixer->get_Volume(&Volume, 0, CAPGRAPH_SOURCE_MASTER), S_OK);
  EXPECT_EQ(Volume, MixerVolumeScale);
  EXPECT_EQ(Mixer->put_Mute(1, 1, 0), E_FAIL);
  EXPECT_EQ(Mixer->put_Mute(1, 1, CAPGRAPH_SOURCE_MASTER), E_FAIL);
  // The mute value does not matter on the recording selector: it selects.
  ASSERT_EQ(Object->mixer().SourceMuteWrite("CD Audio", 1, 0), S_OK);
  // Selects input 1's line, moving the selector away from the CD Audio line chosen just above;
  // starting elsewhere makes the change visible.
  EXPECT_EQ(Mixer->put_Mute(0, 1, 1), S_OK);
  std::string Selected;
  ASSERT_EQ(Object->mixer().SelectedRecordingSource(&Selected), S_OK);
  EXPECT_EQ(Selected, "Line In");
  EXPECT_EQ(Mixer->CloseMixer(), S_OK);
  // The same call succeeded before CloseMixer, so the failure comes from the closed mixer.
  EXPECT_EQ(Mixer->get_Volume(&Volume, 0, CAPGRAPH_SOURCE_MASTER), E_FAIL);
}

TEST_F(CapgraphObject, ColourKeyWindowAndConstantAnswers) {
  COLORKEY Key{};
  EXPECT_EQ(Tuner->GetColorKey(&Key), E_POINTER); // no manager yet
  HWND Window = reinterpret_cast<HWND>(5);
  EXPECT_EQ(Tuner->GetWindowHandle(&Window), E_POINTER);
  // The stale 5 is replaced by null even though the call fails.
  EXPECT_EQ(Window, nullptr);
  ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  // The plus sign turns each lambda into a plain function pointer. The two then share one type,
  // which the braced list needs.
  for (auto Get : {+[](IQvxlTVTuner *T, IQvxlVideoCapsule *, COLORKEY *K) { return T->GetColorKey(K); },
                   +[](IQvxlTVTuner *, IQvxlVideoCapsule *C, COLORKEY *K) { return C->GetColorKey(K); }}) {
    // Cleared so that the second getter cannot pass on what the first one wrote.
    Key = COLORKEY{};
    EXPECT_EQ(Get(Tuner, Capsule, &Key), S_OK);
    EXPECT_EQ(Key.KeyType, DWORD(CK_RGB));
    EXPECT_EQ(Key.LowColorValue, 0x100010u); // red 16, green 0, blue 16
    EXPECT_EQ(Key.HighColorValue, 0x100010u);
  }
  IQvxlHardwareInfo *Hw = query<IQvxlHardwareInfo>(Unknown, IID_IQvxlHardwareInfo);
  DWORD A = 9, B = 9;
  EXPECT_EQ(Hw->GetHardwareValue3(&A, &B), S_OK);
  EXPECT_EQ(A + B, 2u);
  EXPECT_EQ(Hw->IsChannelAvailable(4, &A), S_OK);
  EXPECT_EQ(A, 1u);
  EXPECT_EQ(Hw->GetHardwareValue8(&A), E_FAIL);
  // The value was 1 after the call before, so the failing call does write its output.
  EXPECT_EQ(A, 0u);
  Hw->Release();
}

TEST_F(CapgraphObject, TheDialogsGetTheThreeInterfacesAndAnswerAsTheExports) {
  // No channel table; no graph, so no channel to start from (shown in a message).
  EXPECT_EQ(Tuner->ChannelConfig(nullptr), E_FAIL);
  // InitCapgraph has not been called, so there is no tuner manager to ask.
  EXPECT_EQ(Tuner->VideoProcAmpConfig(nullptr), E_POINTER);
}

TEST_F(CapgraphObject, TracesOnlyWhileTheSwitchFileExists) {
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = 'D';
  Drive.HostFolder = "drives/D";
  // Gives the machine a drive D inside the test's own root, so the trace files end up where the
  // test can look at them.
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  const std::string Folder = rootHostPath() + "/drives/D/";
  std::filesystem::create_directories(Folder);
  ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  // A full InitCapgraph and ExitCapgraph pair without the switch file creates nothing on the
  // drive.
  EXPECT_TRUE(std::filesystem::is_empty(Folder));

  // The file's existence is the switch; it holds just a line break. The temporary stream closes at
  // the end of the statement, so the file is complete before the next call.
  std::ofstream(Folder + "traceCapgraph.ini") << "\n";
  // The object is older than the switch file, so the switch is not fixed at creation. The
  // recorder's number also decides the trace file's name, which ends in RM.
  ASSERT_EQ(Capgraph->InitCapgraph(window(), CAPGRAPH_CLIENT_RECORDER), S_OK);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
  std::ifstream In(Folder + "traceCapgraphRM.txt");
  std::string First;
  ASSERT_TRUE(std::getline(In, First));
  // Looks for the call anywhere in the first line, so text in front of it does not matter.
  EXPECT_NE(First.find(":CCapgraph::InitCapgraph(hWnd=0x"), std::string::npos) << First;
}
