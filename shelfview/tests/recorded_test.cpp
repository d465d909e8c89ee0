// The index follows what the suite's other programs do to the library, each
// in a process of its own on one machine: a recording through the capture
// component, a timer recording by the resident manager, and a client of the
// network server that creates, uploads, renames and deletes a tape. What
// they did shows after a rebuild, or after one capsule's reload, and nothing
// of it is reported as an error.
#include "shelfview/lib/tape_api.h"

#include "schedmgr/app/rostrel_ids.h"
#include "schedmgr/app/tests/resident_machine.h"

#include "common/secret_digest.h"
#include "tools/setup/setup.h"
#include "tvserver/app/server_app.h"
#include "tvserver/tests/support/command_client.h"
#include "tvserver/tests/transfer/data_client.h"

#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

using Lines = std::vector<std::string>;

class RecordedElsewhere : public schedmgr::test::ResidentMachine {
protected:
  void SetUp() override {
    ResidentMachine::SetUp();
    if (HasFatalFailure())
      return;
    Resources = LoadLibrary("shelfres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    tavisk::kernel::resetMessageBoxes();
    Explorer = CreateWindowEx(0, "STATIC", "explorer view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
    SetProp(Explorer, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    Api = std::make_unique<CTapeApi>();
    ASSERT_TRUE(Api->InitializeClient(Explorer));
  }
  void TearDown() override {
    if (Api)
      Api->CloseClient();
    Api.reset();
    if (Explorer)
      DestroyWindow(Explorer);
    tavisk::kernel::resetMessageBoxes();
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    ResidentMachine::TearDown();
  }

  // Runs a program of the test folder with Arguments to its end (bounded),
  // serving this thread's windows meanwhile; its exit code, 99 when it did
  // not end.
  DWORD runTestProgram(const std::string &Name, const std::string &Arguments) {
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/" + Name;
    std::string Line = Name + " " + Arguments;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P)) {
      ADD_FAILURE() << "cannot start " << Program;
      return 99;
    }
    CloseHandle(P.hThread);
    const bool Ended = serveUntil(60000, [&] { return WaitForSingleObject(P.hProcess, 0) == WAIT_OBJECT_0; });
    if (!Ended) {
      TerminateProcess(P.hProcess, 9);
      WaitForSingleObject(P.hProcess, 10000);
    }
    DWORD Code = 99;
    if (Ended)
      GetExitCodeProcess(P.hProcess, &Code);
    CloseHandle(P.hProcess);
    return Code;
  }

  // Nothing was reported to the user.
  static void expectNoMessages() {
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    EXPECT_TRUE(Shown.empty()) << Shown.front().Text;
  }

  std::unique_ptr<CTapeApi> Api;
  HWND Explorer = nullptr;

private:
  HMODULE Resources = nullptr;
  HINSTANCE Previous = nullptr;
};

// A recorder process drives the capture component into a tape the index
// already shows empty: the rebuild shows it recorded.
TEST_F(RecordedElsewhere, ACaptureComponentRecordingShowsAfterARebuild) {
  const DWORD Tape = makeTape("captured");
  ASSERT_NE(Tape, 0u);
  Api->RebuildIndex();
  ASSERT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetTapeSize(Tape), 0u);

  // Exit code 1: the recording was let through and ran its moment.
  ASSERT_EQ(runTestProgram("capgraph_recorder", std::to_string(Tape) + " " + std::to_string(Station)), 1u);
  bool Found = false;
  const TapeInfo Recorded = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  ASSERT_GT(Recorded.Length, 0u);

  Api->RebuildIndex();
  TapeEntry Entry;
  ASSERT_GE(Api->FindTape(Tape, Entry), 0);
  EXPECT_EQ(Entry.Length, Recorded.Length);
  EXPECT_EQ(Entry.Size, Recorded.MovieSize + Recorded.IndexInfoSize);
  EXPECT_GT(Entry.Size, 100000u);
  EXPECT_FALSE(Api->IsRecordingCapsule(Tape));
  EXPECT_FALSE(Api->IsUnplayableCapsule(Tape));
  EXPECT_EQ(Api->GetCapsuleName(Tape), "captured");
  std::string Path;
  ASSERT_TRUE(Api->GetMovieFilePath(Tape, Path));
  const std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(Path);
  ASSERT_TRUE(Host);
  EXPECT_EQ(uint64_t(std::filesystem::file_size(*Host)), uint64_t(Recorded.MovieSize));
  expectNoMessages();
}

// The manager records a reservation: the index shows the capsule with its
// reservation's length, then recording after its reload, then recorded with
// the reservation gone once the reservations are read again, as the main
// view's notice timer reads them before it reloads the capsules it noted.
TEST_F(RecordedElsewhere, AManagersTimerRecordingShowsWaitingRecordingAndRecorded) {
  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  const int64_t Start = (now() / 60 + 11) * 60;
  const DWORD Tape = makeTape("timed " + std::to_string(Start));
  const DWORD Reservation = reserve(Tape, Start, Start + 600);
  ASSERT_NE(Reservation, 0u);
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() >= 1; }));

  Api->RebuildIndex();
  ASSERT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetReservationOfCapsule(Tape), Reservation);
  TapeEntry Entry;
  ASSERT_GE(Api->FindTape(Tape, Entry), 0);
  EXPECT_EQ(Entry.Length, 600000u);
  EXPECT_EQ(Api->GetCapsuleOfReservation(Reservation), Tape);

  moveClockTo(Start - 30);
  bool Found = false;
  ASSERT_TRUE(serveUntil(40000, [&] { return tapeInfo(Tape, Found).Status == 2 && Found; }))
      << "the recording did not start";
  serveFor(3000);
  Api->RereadCapsule(Tape);
  EXPECT_TRUE(Api->IsRecordingCapsule(Tape));

  PostMessage(FindWindow(nullptr, schedmgr::RostrelName), schedmgr::WM_STOP_RECORDING, 0, 0);
  ASSERT_TRUE(serveUntil(30000, [&] { return tapeInfo(Tape, Found).Status != 2; }));
  ASSERT_TRUE(serveUntil(10000, [&] { return reservations().empty(); })) << "the reservation stays";
  const TapeInfo Done = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);

  Api->ReloadReservations();
  Api->RereadCapsule(Tape);
  EXPECT_FALSE(Api->IsRecordingCapsule(Tape));
  EXPECT_EQ(Api->GetReservationOfCapsule(Tape), 0u);
  ASSERT_GE(Api->FindTape(Tape, Entry), 0);
  EXPECT_EQ(Entry.Length, Done.Length);
  EXPECT_GT(Entry.Length, 1000u);
  EXPECT_EQ(Entry.Size, Done.MovieSize + Done.IndexInfoSize);
  Api->RebuildIndex();
  EXPECT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetCapsuleOfReservation(Reservation), 0u);
  EXPECT_EQ(Api->GetCapsuleCount(), 1);
  expectNoMessages();
}

// A client of the network server creates a tape, uploads its movie and
// index, renames it and deletes it; the server's process makes each change.
TEST_F(RecordedElsewhere, AServerClientsUploadRenameAndDeleteShowAfterARebuild) {
  const std::string Key = tavisk::deriveServerKey("secret");
  std::string Error;
  ASSERT_TRUE(
      tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tvserver::programMachineKey(), "PassWord", Key, &Error))
      << Error;
  const std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/tvserver";
  std::string Line = "\"" + Program + "\" -hide";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Server{};
  ASSERT_TRUE(
      CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Server));
  CloseHandle(Server.hThread);
  Started.push_back(Server.hProcess);
  tvserver::test::CommandClient Command;
  const uint16_t Port = uint16_t(std::atoi(std::getenv("TAVISK_SERVER_PORT")));
  bool In = false;
  serveUntil(20000, [&] {
    if (!Command.connected() && !Command.connect(Port, "127.0.0.2", "127.0.0.1", 500))
      return false;
    In = Command.login(Key);
    return true;
  });
  ASSERT_TRUE(In);

  Api->RebuildIndex();
  const int Before = Api->GetCapsuleCount();
  auto Created = Command.request("CreateTape 1 N=Uploaded");
  ASSERT_TRUE(Created && Created->size() == 1 && (*Created)[0].rfind("NewTapeID:", 0) == 0);
  const DWORD Tape = DWORD(std::atoi((*Created)[0].c_str() + 10));
  Api->RebuildIndex();
  ASSERT_TRUE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetCapsuleCount(), Before + 1);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "Uploaded");
  EXPECT_EQ(Api->GetTapeSize(Tape), 0u);

  // The upload: MPEG-2 packs at program_mux_rate 125 (6250 bytes a second),
  // so 62,500 bytes are 10 s.
  auto Opened = Command.request("WriteOpenTape" + tvserver::transfertest::args({Tape}));
  int Handle = 0;
  unsigned MoviePort = 0, IndexPort = 0;
  ASSERT_TRUE(Opened && Opened->size() == 1 &&
              std::sscanf((*Opened)[0].c_str(), "WriteOpen:%d %u %u", &Handle, &MoviePort, &IndexPort) == 3);
  std::vector<uint8_t> Movie = tvserver::transfertest::pattern(62500);
  const uint8_t Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0, 0, 0, 0, 0, 0x00, 0x01, (61 << 2) | 3};
  std::copy(std::begin(Pack), std::end(Pack), Movie.begin());
  const std::vector<uint8_t> Index = tvserver::transfertest::indexData({0, 30000});
  {
    // The data ports serve only the command connection's peer.
    tvserver::transfertest::DataClient MovieData(MoviePort, "127.0.0.2"), IndexData(IndexPort, "127.0.0.2");
    ASSERT_TRUE(MovieData.send(Movie));
    ASSERT_TRUE(IndexData.send(Index));
    ASSERT_EQ(Command.request("WriteCloseTape" + tvserver::transfertest::args(
                                                     {Handle, static_cast<long long>(Movie.size() + Index.size())}),
                              15000),
              Lines{"Tape closed"});
  }
  Api->RereadCapsule(Tape);
  TapeEntry Entry;
  ASSERT_GE(Api->FindTape(Tape, Entry), 0);
  EXPECT_EQ(Entry.Length, 10000u);
  EXPECT_EQ(Entry.Size, Movie.size() + Index.size());
  EXPECT_FALSE(Api->IsRecordingCapsule(Tape));

  ASSERT_EQ(Command.request("SetTapeName" + tvserver::transfertest::args({Tape}) + " N=Renamed by a client"),
            Lines{"new tape name:Renamed by a client"});
  Api->RereadCapsule(Tape);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "Renamed by a client");

  ASSERT_EQ(Command.request("DeleteTape" + tvserver::transfertest::args({Tape})),
            Lines{"Deleted:" + std::to_string(Tape)});
  Api->RebuildIndex();
  EXPECT_FALSE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->GetCapsuleCount(), Before);
  expectNoMessages();
}

} // namespace
} // namespace shelfview::test
