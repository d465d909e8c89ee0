// The server recording source against the scripted server: the verbs on
// the wire, the bytes read back, the positions the cache answers, and how
// refusals, silence and closed connections end an open.
#include "netsrc_fixture.h"
#include "streaming_tape.h"

#include "common/secret_digest.h"
#include "netsrcfilt/request_queue.h"
#include "netsrcfilt/server_tape_source.h"
#include "netsrcfilt/source_switch.h"
#include "netsrcfilt/source_waits.h"

#include <cstdlib>

namespace netsrc::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

constexpr size_t Chunk = CChunkCache::ChunkBytes;

class ServerTapeTest : public NetSourceTest {
protected:
  void SetUp() override {
    NetSourceTest::SetUp();
    Saved = sourceWaits();
    sourceWaits() = SourceWaits{2000, 2000, 20, 1000};
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  }
  void TearDown() override {
    sourceWaits() = Saved;
    NetSourceTest::TearDown();
  }
  std::string name(const std::string &Password = "secret", uint32_t Tape = 5) {
    return "127.0.0.1:" + std::to_string(Tape) + "P=" +
           tavisk::computeLoginToken(tavisk::deriveServerKey(Password), 0x7F000001);
  }
  std::vector<std::string> linesSince(size_t From) {
    std::vector<std::string> All = Server.lines();
    return {All.begin() + std::min(From, All.size()), All.end()};
  }
  // Reads Length bytes at Position as the splitter does, and checks them.
  void expectRead(ServerTapeSource &Source, const std::vector<uint8_t> &Content, int64_t Position, DWORD Length) {
    ASSERT_EQ(Source.SetPosition(Position), 0) << Position;
    std::vector<uint8_t> Got(Length);
    DWORD Actual = 0;
    ASSERT_EQ(Source.Read(Got.data(), Length, FALSE, &Actual), 0) << Position;
    const DWORD Expected = DWORD(std::min<int64_t>(Length, int64_t(Content.size()) - Position));
    ASSERT_EQ(Actual, Expected) << Position;
    for (DWORD I = 0; I < Actual; ++I)
      ASSERT_EQ(Got[I], Content[size_t(Position) + I]) << "at " << Position + I;
  }

  ScriptedServer Server;
  SourceWaits Saved{};
};

TEST_F(ServerTapeTest, OpenSendsItsVerbsInOrderAndTheTapeReadsBackByteForByte) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 5 * 1024 * 1024 + 1234);
  StreamingTape Tape(Server, Content);
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  EXPECT_EQ(Server.lines(), (std::vector<std::string>{"ReadOpenTape 5", "GetMovieSize 5", "ReadSSG 7 0"}));
  EXPECT_EQ(Source.Size(), int64_t(Content.size()));
  Source.SetConnectPhase(0);
  // Lengths that start and end inside chunks, as a splitter's may.
  const DWORD Lengths[] = {32768, 1000, 70000, 7, 32768, 250001};
  int64_t Position = 0;
  for (size_t I = 0; Position < int64_t(Content.size()); ++I) {
    const DWORD Length = Lengths[I % std::size(Lengths)];
    expectRead(Source, Content, Position, Length);
    if (HasFatalFailure())
      return;
    Position += Length;
  }
  // A sequential reader never made the server seek.
  for (const std::string &Line : Server.lines())
    EXPECT_EQ(Line.rfind("SeekSSG", 0), std::string::npos) << Line;
  const size_t Before = Server.lines().size();
  Source.Close();
  EXPECT_EQ(linesSince(Before), (std::vector<std::string>{"PauseSSG 7", "CloseTape 7"}));
  EXPECT_TRUE(Tape.Closed);
}

TEST_F(ServerTapeTest, CachedPositionsSendNothingAndOthersPauseSeekAndResume) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 8 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  const size_t Opened = Server.lines().size();
  // The head by key, a chunk boundary, the chunk just read (behind the
  // reader, not yet reused), then on from inside the next chunk.
  expectRead(Source, Content, 0, 32768);
  expectRead(Source, Content, 2048, 32768);
  expectRead(Source, Content, 40 * Chunk, Chunk);
  expectRead(Source, Content, 40 * Chunk + 17, 4096);
  expectRead(Source, Content, 41 * Chunk + 5, 9000);
  expectRead(Source, Content, 41 * Chunk + 9005, 100000);
  EXPECT_EQ(linesSince(Opened), std::vector<std::string>{});
  // Beyond what the cache holds.
  const int64_t Far = 6 * 1024 * 1024 + 333;
  expectRead(Source, Content, Far, 100000);
  EXPECT_EQ(linesSince(Opened), (std::vector<std::string>{"PauseSSG 7", "SeekSSG 7 0 " + std::to_string(Far),
                                                          "ResumeSSG 7"}));
  // The head whose chunks the far position overwrote comes from the server
  // again, never as 0 bytes.
  expectRead(Source, Content, 4096, 32768);
  expectRead(Source, Content, Far + 100000, 32768);
}

// The splitter's start-up reads: the head, the tail for the duration, then
// the walk from the start. Only the tail makes the server seek; the head
// is read again from what came at open.
TEST_F(ServerTapeTest, TheHeadStaysAtHandAfterASeekToTheTail) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 8 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  const size_t Opened = Server.lines().size();
  expectRead(Source, Content, 0, 256 * 1024);
  const int64_t Tail = int64_t(Content.size()) - 256 * 1024;
  expectRead(Source, Content, Tail, 256 * 1024);
  EXPECT_EQ(linesSince(Opened), (std::vector<std::string>{"PauseSSG 7", "SeekSSG 7 0 " + std::to_string(Tail),
                                                          "ResumeSSG 7"}));
  const size_t Seeked = Server.lines().size();
  for (int64_t At = 0; At < ServerTapeSource::HeadBytes; At += 32768)
    expectRead(Source, Content, At, 32768);
  EXPECT_EQ(linesSince(Seeked), std::vector<std::string>{});
  // Past the head the walk goes on from the server.
  expectRead(Source, Content, ServerTapeSource::HeadBytes, 32768);
}

TEST_F(ServerTapeTest, HoldWhilePausedStopsTheStreamAndRefusesPositions) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 12 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  expectRead(Source, Content, 0, 32768);
  Source.SetFilterState(FilterRunState::Paused);
  Source.SetHold(1);
  Source.PauseAction();
  EXPECT_TRUE(Tape.Paused);
  const uint64_t Sent = Tape.Sent;
  EXPECT_EQ(Source.SetPosition(900000), 1);
  std::vector<uint8_t> Got(32768);
  DWORD Actual = 7;
  EXPECT_EQ(Source.Read(Got.data(), 32768, FALSE, &Actual), 1);
  EXPECT_EQ(Actual, 0u);
  Sleep(100);
  EXPECT_EQ(Tape.Sent, Sent);
  // Running again, the next position fetches its bytes.
  Source.SetFilterState(FilterRunState::Running);
  Source.SetHold(0);
  expectRead(Source, Content, 900000, 32768);
}

// Reads that start past the end, as the splitter's synchronous reads make
// them: they fail and leave the buffer alone, never bringing the bytes of
// the position read before. A read cut by the end is short, not failed.
TEST_F(ServerTapeTest, ReadsPastTheEndFailAndTouchNothing) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 5 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  CSourceSwitch Switch;
  Switch.SetMode(ServerTape);
  ASSERT_EQ(Switch.Open(name().c_str()), 0);
  Switch.EndConnectPhase(0);
  CAsyncRequestQueue Queue(&Switch);
  const LONGLONG Size = LONGLONG(Content.size());
  std::vector<uint8_t> Buffer(4096);
  ASSERT_EQ(Queue.SyncRead(Size - 8192, 4096, Buffer.data()), S_OK);
  EXPECT_EQ(Buffer[0], Content[size_t(Size) - 8192]);
  for (LONGLONG Past : {Size + 1, Size + 100000, LONGLONG(1) << 40}) {
    SCOPED_TRACE(Past);
    std::fill(Buffer.begin(), Buffer.end(), 0xEE);
    EXPECT_TRUE(FAILED(Queue.SyncRead(Past, 4096, Buffer.data())));
    EXPECT_EQ(Buffer, std::vector<uint8_t>(4096, 0xEE));
    // The source itself takes such a position and reads nothing there.
    ServerTapeSource *Source = Switch.ServerTapeSource();
    ASSERT_EQ(Source->SetPosition(Past), 0);
    DWORD Actual = 7;
    Source->Read(Buffer.data(), 4096, FALSE, &Actual);
    EXPECT_EQ(Actual, 0u);
    EXPECT_EQ(Buffer, std::vector<uint8_t>(4096, 0xEE));
  }
  EXPECT_EQ(Queue.SyncRead(Size - 100, 4096, Buffer.data()), S_FALSE);
  EXPECT_EQ(Buffer[99], Content.back());
}

// A server that states the largest length there is: the reader states it
// as it is and reads the bytes there are, where the sample arithmetic once
// overflowed and cut every read to nothing.
TEST_F(ServerTapeTest, TheLargestStatedLengthReadsAsAnyOther) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 4 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  Tape.StatedSize = "9223372036854775807";
  CNetSourceFilter *Filter = makeFilter();
  Filter->SetSourceMode(ServerTape);
  ASSERT_EQ(Filter->Load(name().c_str(), nullptr), S_OK);
  CNetSourcePin *Pin = pinOf(Filter);
  LONGLONG Total = 0, Available = 0;
  ASSERT_EQ(Pin->Length(&Total, &Available), S_OK);
  EXPECT_EQ(Total, INT64_MAX);
  // Connected, as a splitter connects: the reads bring the server's bytes.
  IAsyncReader *Reader = nullptr;
  ASSERT_EQ(Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader)), S_OK);
  Reader->Release();
  ASSERT_EQ(Pin->CompleteConnect(nullptr), S_OK);
  IMemAllocator *Allocator = nullptr;
  ALLOCATOR_PROPERTIES Want{1, 65536, 1, 0};
  ASSERT_EQ(Pin->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Sample = nullptr;
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
  for (LONGLONG At : {LONGLONG(0), LONGLONG(1) << 20}) {
    SCOPED_TRACE(At);
    REFERENCE_TIME From = At * UNITS, To = (At + 65536) * UNITS;
    Sample->SetTime(&From, &To);
    EXPECT_EQ(Pin->SyncReadAligned(Sample), S_OK);
    EXPECT_EQ(Sample->GetActualDataLength(), 65536);
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    EXPECT_EQ(Data[100], Content[size_t(At) + 100]);
  }
  // Times no stream reaches are refused, not wrapped.
  REFERENCE_TIME From = -UNITS, To = 0;
  Sample->SetTime(&From, &To);
  EXPECT_TRUE(FAILED(Pin->SyncReadAligned(Sample)));
  Sample->Release();
  Allocator->Decommit();
  Allocator->Release();
}

TEST_F(ServerTapeTest, AnEndNoticeDuringAVerbAnswersNothing) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 7 * 1024 * 1024);
  StreamingTape Tape(Server, Content);
  Server.on("PauseSSG", [&](ScriptedPeer &P, const std::string &) {
    Tape.Paused = true;
    P.line("NoMoreData:");
    P.line(".");
    P.reply({"Pause:7"});
  });
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  Source.SetConnectPhase(0);
  expectRead(Source, Content, 6 * 1024 * 1024, 32768);
}

// How an open ends when the server does not play along; every failure comes
// within the reply wait.
TEST_F(ServerTapeTest, RefusalsSilenceAndClosedConnectionsFailTheOpen) {
  struct Case {
    const char *Name;
    std::function<void(ScriptedServer &)> Script;
    std::string Password;
  };
  const auto Silent = [](ScriptedPeer &, const std::string &) {};
  const Case Cases[] = {
      {"wrong token", [](ScriptedServer &) {}, "other"},
      {"error before the dot",
       [](ScriptedServer &S) { S.on("ReadOpenTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Error (4)"}); }); },
       "secret"},
      {"stray line before the dot",
       [](ScriptedServer &S) {
         S.on("GetMovieSize", [](ScriptedPeer &P, const std::string &) { P.reply({"IndexSize:5"}); });
       },
       "secret"},
      {"silence", [&](ScriptedServer &S) { S.on("GetMovieSize", Silent); }, "secret"},
      {"closed connection",
       [](ScriptedServer &S) { S.on("GetMovieSize", [](ScriptedPeer &P, const std::string &) { P.close(); }); },
       "secret"},
  };
  sourceWaits().ReplyMs = 500;
  for (const Case &C : Cases) {
    ScriptedServer Own;
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Own.port()).c_str(), 1);
    StreamingTape Tape(Own, mpegBytes(Mpeg2Rate10000, 1024 * 1024));
    C.Script(Own);
    ServerTapeSource Source;
    const DWORD Start = GetTickCount();
    EXPECT_EQ(Source.Open(name(C.Password).c_str()), 1) << C.Name;
    EXPECT_LT(GetTickCount() - Start, 3000u) << C.Name;
    std::vector<uint8_t> Got(100);
    DWORD Actual = 0;
    EXPECT_EQ(Source.Read(Got.data(), 100, FALSE, &Actual), 1) << C.Name;
    EXPECT_EQ(Source.Size(), 0) << C.Name;
  }
}

TEST_F(ServerTapeTest, TrickledRepliesAndLineEndsInTheTokenAreHandled) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 1024 * 1024);
  StreamingTape Tape(Server, Content);
  Server.on("GetMovieSize", [&](ScriptedPeer &P, const std::string &) {
    for (char C : "MovieSize:" + std::to_string(Content.size()) + "\r\n.\r\n") {
      P.send(std::string_view(&C, 1));
      Sleep(2);
    }
  });
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name().c_str()), 0);
  EXPECT_EQ(Source.Size(), int64_t(Content.size()));
  Source.Close();
  // A token that would end the line early never reaches the wire.
  const size_t Before = Server.lines().size();
  EXPECT_EQ(Source.Open((name() + "\nDeleteTape 5").c_str()), 1);
  EXPECT_EQ(linesSince(Before), std::vector<std::string>{});
}

} // namespace
} // namespace netsrc::test
