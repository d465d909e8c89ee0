// A server recording played through the whole graph (the splitter, the
// decoder stand-ins, keeping renderers, no clock) from the scripted server,
// playing along or misbehaving: the graph ends with EC_COMPLETE only at the
// recording's real end and with EC_ERRORABORT when its server dies or falls
// silent, every call returns within the filter's waits, and a hold on a
// paused graph lets the play go on once it runs. The filter's waits are
// scaled down through the network time scale, so a silence takes a second.
#include "net_graph_fixture.h"
#include "streaming_tape.h"

#include "common/secret_digest.h"

#include <cstdlib>
#include <future>

namespace netsrc::test {
namespace {

using netline::test::ScriptedServer;

// The filter's reply and data waits become 1 s.
constexpr const char *TimeScale = "0.1";
constexpr uint32_t Pictures = 45;

class BadServerGraphTest : public NetGraphTest {
protected:
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", TimeScale, 1);
    NetGraphTest::SetUp();
    if (HasFatalFailure())
      return;
    Server = std::make_unique<ScriptedServer>();
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server->port()).c_str(), 1);
    static const std::vector<uint8_t> Made = suiteStream(true, Pictures);
    Stream = Made;
    ASSERT_GT(Stream.size(), 100000u);
  }

  std::string name() const {
    return "127.0.0.1:5P=" + tavisk::computeLoginToken(tavisk::deriveServerKey("secret"), 0x7F000001);
  }

  // The network source's control interface, with a reference.
  ISourceControl *sourceControl() {
    IBaseFilter *Source = nullptr;
    if (Graph->FindFilterByName("Network Source", &Source) != S_OK)
      return nullptr;
    ISourceControl *Control2 = nullptr;
    Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&Control2));
    Source->Release();
    return Control2;
  }

  // Runs the graph until it ends; its event code and, for an abort, the
  // error it carried.
  LONG runToEnd(HRESULT *Error) {
    EXPECT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    EXPECT_TRUE(SUCCEEDED(Control->Run()));
    *Error = S_OK;
    for (;;) {
      LONG Event = 0;
      LONG_PTR P1 = 0, P2 = 0;
      if (Events->GetEvent(&Event, &P1, &P2, 30000) != S_OK)
        return 0;
      Events->FreeEventParams(Event, P1, P2);
      if (Event == EC_ERRORABORT)
        *Error = HRESULT(P1);
      if (Event == EC_COMPLETE || Event == EC_ERRORABORT)
        return Event;
    }
  }

  void TearDown() override {
    NetGraphTest::TearDown();
    Server.reset();
  }

  // A new one for every round: a tape stops the server it served.
  std::unique_ptr<ScriptedServer> Server;
  std::vector<uint8_t> Stream;
};

// How the play of a recording ends, by what its server does.
TEST_F(BadServerGraphTest, OnlyTheRecordingsRealEndCompletesTheGraph) {
  struct Case {
    const char *What;
    std::function<void(StreamingTape &, size_t Size)> Misbehave;
    LONG Code;
    HRESULT Error;
    // Pictures shown: all of them; all but the last (which the decoder
    // keeps for an end of stream that an error never brings); fewer.
    enum { All, AllButLast, Fewer } Shown;
  };
  const Case Cases[] = {
      {"plays along", [](StreamingTape &, size_t) {}, EC_COMPLETE, S_OK, Case::All},
      {"dies half-way", [](StreamingTape &T, size_t Size) { T.DieAfter = Size / 2; }, EC_ERRORABORT,
       HRESULT_FROM_WIN32(WSAECONNRESET), Case::Fewer},
      {"falls silent half-way", [](StreamingTape &T, size_t Size) { T.SilentAfter = Size / 2; }, EC_ERRORABORT,
       HRESULT_FROM_WIN32(WSAETIMEDOUT), Case::Fewer},
      {"states 2^63 - 1 bytes and falls silent after the recording",
       [](StreamingTape &T, size_t Size) {
         T.StatedSize = "9223372036854775807";
         T.SilentAfter = Size;
       },
       EC_ERRORABORT, HRESULT_FROM_WIN32(WSAETIMEDOUT), Case::AllButLast},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    TearDown();
    SetUp();
    StreamingTape Tape(*Server, Stream);
    C.Misbehave(Tape, Stream.size());
    ASSERT_EQ(build(true, ServerTape, {name()}), S_OK);
    HRESULT Error = S_OK;
    const DWORD Start = GetTickCount();
    EXPECT_EQ(runToEnd(&Error), C.Code);
    EXPECT_EQ(Error, C.Error);
    // Within a few of the filter's waits (each 1 s here), whatever the
    // server does.
    EXPECT_LT(GetTickCount() - Start, 6000u);
    const size_t Shown = Video->samples().size();
    if (C.Shown == Case::Fewer) {
      EXPECT_LT(Shown, size_t(Pictures) - 1);
    } else {
      EXPECT_EQ(Shown, size_t(C.Shown == Case::All ? Pictures : Pictures - 1));
    }
    ASSERT_EQ(Control->Stop(), S_OK);
  }
}

// A server that goes on sending after it answered "PauseSSG": the duration
// the player asks for on its window's thread (which makes the splitter read
// the recording's tail, a seek) comes back within the filter's waits.
TEST_F(BadServerGraphTest, AServerThatSendsOnAfterAPauseHoldsNoCaller) {
  StreamingTape Tape(*Server, Stream);
  Tape.IgnorePause = true;
  Tape.Endless = true;
  // Longer than the cache holds: its tail is read after a pause and a seek.
  Tape.StatedSize = std::to_string(64 << 20);
  ASSERT_EQ(build(true, ServerTape, {name()}), S_OK);
  auto Duration = std::async(std::launch::async, [&] {
    LONGLONG D = 0;
    return Seeking->GetDuration(&D);
  });
  const bool Returned = Duration.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Unstuck either way, so that the test ends.
  Tape.Endless = false;
  Tape.IgnorePause = false;
  EXPECT_TRUE(Returned) << "GetDuration still waits after 20 s";
  Duration.wait();
}

// A hold set for a pause: the graph pauses with the server's transfer
// stopped, and run again (the hold kept, as the player leaves it, or
// lifted) it plays every picture from where it was.
TEST_F(BadServerGraphTest, AHeldPauseResumesWhereItStopped) {
  for (bool Lift : {false, true}) {
    SCOPED_TRACE(Lift ? "hold lifted" : "hold kept");
    TearDown();
    SetUp();
    StreamingTape Tape(*Server, Stream);
    ASSERT_EQ(build(true, ServerTape, {name()}), S_OK);
    ISourceControl *Hold = sourceControl();
    ASSERT_TRUE(Hold);
    ASSERT_EQ(Hold->SetHold(1), S_OK);
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(Control->Pause()));
    // The pause stopped the server's transfer.
    ASSERT_TRUE(Server->waitForLine("PauseSSG"));
    OAFilterState State = 0;
    Control->GetState(200, &State);
    if (Lift) {
      EXPECT_EQ(Hold->SetHold(0), S_OK);
    }
    Hold->Release();
    HRESULT Error = S_OK;
    EXPECT_EQ(runToEnd(&Error), EC_COMPLETE);
    EXPECT_EQ(Video->samples().size(), size_t(Pictures));
    ASSERT_EQ(Control->Stop(), S_OK);
  }
}

} // namespace
} // namespace netsrc::test
