// The server recording source against the real server program, started in
// a machine root of its own with tapes this test process writes as a
// database client of the same machine.
#include "netsrc_fixture.h"

#include "common/secret_digest.h"
#include "data_client.h"
#include "netsrcfilt/server_tape_source.h"
#include "netsrcfilt/source_waits.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

namespace netsrc::test {
namespace {

class RealServerTapeTest : public tvserver::test::ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure())
      return;
    Saved = sourceWaits();
    sourceWaits() = SourceWaits{5000, 5000, 20, 1000};
    Key = setPassword("secret");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "RealServerTapeTest";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "RealServerTapeTest", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
  }
  void TearDown() override {
    if (serverRunning())
      stopServer();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    sourceWaits() = Saved;
    ServerTest::TearDown();
  }
  unsigned makeTape(const char *Name, const std::vector<uint8_t> &Movie) {
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, Name, 1, "tests", 0, 1), 0u);
    if (Movie.empty())
      return Id;
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    tvserver::transfertest::writeMovie(Me, Tape, Movie);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }
  std::string name(unsigned Tape, const std::string &Password = "secret") {
    const std::string K = Password == "secret" ? Key : tavisk::deriveServerKey(Password);
    return "127.0.0.1:" + std::to_string(Tape) + "P=" + tavisk::computeLoginToken(K, 0x7F000001);
  }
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

  HWND Me = nullptr;
  std::string Key;
  SourceWaits Saved{};
};

TEST_F(RealServerTapeTest, AFinishedTapeReadsBackWholeAndAfterSeeks) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 6 * 1024 * 1024 + 777);
  const unsigned Tape = makeTape("finished", Content);
  ASSERT_TRUE(startServer());
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name(Tape).c_str()), 0);
  EXPECT_EQ(Source.Size(), int64_t(Content.size()));
  Source.SetConnectPhase(0);
  for (int64_t Position = 0; Position < int64_t(Content.size()); Position += 32768) {
    expectRead(Source, Content, Position, 32768);
    if (HasFatalFailure())
      return;
  }
  // Far behind the reader, then far ahead of the stream: pause, seek, resume.
  expectRead(Source, Content, 1000003, 50000);
  expectRead(Source, Content, 5000000, 32768);
  expectRead(Source, Content, 700000, 32768);
  Source.Close();
}

// Which reads may be served on the thread that waits for them: only those
// that wait for nothing (bytes arrived in the ring or the socket, answers
// from the synthetic stream, refusals).
TEST_F(RealServerTapeTest, OnlyReadsThatWaitForNothingAreAnsweredAtOnce) {
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, 4 * 1024 * 1024 + 777);
  const unsigned Tape = makeTape("at once", Content);
  ASSERT_TRUE(startServer());
  ServerTapeSource Source;
  ASSERT_EQ(Source.Open(name(Tape).c_str()), 0);
  EXPECT_TRUE(Source.ServesAtOnce(0, 32768)) << "the connect phase";
  Source.SetConnectPhase(0);
  EXPECT_FALSE(Source.ServesAtOnce(0, 32768)) << "the head, read by key";
  EXPECT_FALSE(Source.ServesAtOnce(int64_t(Content.size()) - 32768, 32768)) << "ahead of what arrived";

  // Each read keeps at least a chunk in the ring beyond it, so by the last
  // read the whole tape has arrived and it waits for nothing.
  int64_t Position = 0;
  bool LastAtOnce = false;
  for (; Position < int64_t(Content.size()); Position += 32768) {
    LastAtOnce = Source.ServesAtOnce(Position, 32768);
    expectRead(Source, Content, Position, 32768);
    if (HasFatalFailure())
      return;
  }
  EXPECT_TRUE(LastAtOnce);

  Source.SetFilterState(FilterRunState::Paused);
  Source.SetHold(1);
  EXPECT_TRUE(Source.ServesAtOnce(1000000, 32768)) << "refused at once while held";
  Source.SetHold(0);
  Source.SetFilterState(FilterRunState::Stopped);
  Source.Close();
}

TEST_F(RealServerTapeTest, ATapeBeingRecordedGrowsWhileItPlays) {
  const size_t Piece = 65536, Pieces = 100;
  const std::vector<uint8_t> Content = mpegBytes(Mpeg2Rate10000, Pieces * Piece);
  const unsigned Tape = makeTape("growing", {});
  ASSERT_TRUE(startServer());
  tvserver::transfertest::Recorder Recording(Tape, [&](HWND Window, TapeInfo *T) {
    const std::vector<uint8_t> Header = tvserver::transfertest::indexData({});
    tvserver::transfertest::writeIndex(Window, T, Header.data(), Header.size());
    for (size_t I = 0; I < Pieces; ++I) {
      tvserver::transfertest::writeMovie(
          Window, T, std::vector<uint8_t>(Content.begin() + I * Piece, Content.begin() + (I + 1) * Piece));
      Sleep(50);
    }
  });
  ASSERT_EQ(Recording.OpenResult, 0u);
  // The server shows the recording once its first bytes are stored.
  ServerTapeSource Source;
  Source.SetGrowing(1);
  bool Opened = false;
  for (int Try = 0; Try < 50 && !Opened; ++Try)
    Opened = Source.Open(name(Tape).c_str()) == 0;
  ASSERT_TRUE(Opened);
  EXPECT_EQ(Source.Size(), int64_t(10000) * 2340000);
  LONGLONG First = 0, Later = 0;
  double Seconds = 0;
  Source.GetLength(&First, &Seconds);
  Source.SetConnectPhase(0);
  // Bytes written after the open arrive, in order.
  for (int64_t Position = 0; Position < int64_t(Content.size()); Position += 32768) {
    expectRead(Source, Content, Position, 32768);
    if (HasFatalFailure())
      return;
  }
  Recording.join();
  Source.GetLength(&Later, &Seconds);
  EXPECT_EQ(Later, LONGLONG(Content.size()));
  EXPECT_LT(First, Later);
  EXPECT_NEAR(Seconds, double(Later) / 50.0 / 10000.0, 1e-9);
}

// The server takes any login from its own machine, so a wrong token is
// refused only by the scripted server's check; here the refusal is the
// server's answer to a tape it does not have, an error line before the ".".
TEST_F(RealServerTapeTest, ATapeTheServerDoesNotHaveFailsTheOpenAtOnce) {
  makeTape("present", mpegBytes(Mpeg2Rate10000, 100000));
  ASSERT_TRUE(startServer());
  sourceWaits().ReplyMs = 500;
  ServerTapeSource Source;
  const DWORD Start = GetTickCount();
  EXPECT_EQ(Source.Open(name(987654).c_str()), 1);
  EXPECT_LT(GetTickCount() - Start, 3000u);
  EXPECT_EQ(Source.Size(), 0);
}

} // namespace
} // namespace netsrc::test
