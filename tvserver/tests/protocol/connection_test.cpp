// The line protocol on real command connections: login, the replies the
// dispatcher makes itself, line editing, echo, the idle check and the end of
// a connection.
#include "tvserver/tests/protocol/protocol_fixture.h"

#include "common/secret_digest.h"
#include "platform/kernel/testing.h"
#include "tools/testing/pump.h"
#include "tvserver/protocol/client_window.h"
#include "tvserver/protocol/protocol_text.h"
#include "tvserver/verbs.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tvserver::test {
namespace {

using Lines = std::vector<std::string>;

const Lines LoginOk = {"Initialize OK"};
const Lines LoginFailed = {"Initialize failed"};

uint32_t address(const char *Dotted) { return parseDottedAddress(Dotted); }

bool contains(const Lines &L, const std::string &Text) {
  return std::find(L.begin(), L.end(), Text) != L.end();
}

// The registered database clients, by their windows.
std::vector<HWND> databaseClients() {
  std::vector<HWND> Clients;
  HWND Client = nullptr;
  if (KavoFirstClient(nullptr, &Client) != 0)
    return Clients;
  while (Client) {
    Clients.push_back(Client);
    HWND Next = nullptr;
    if (KavoNextClient(nullptr, &Next, Client) != 0)
      break;
    Client = Next;
  }
  return Clients;
}

TEST_F(ProtocolTest, WithoutPasswordOnlyThisComputerLogsIn) {
  startListener();
  CommandClient Local, Remote;
  connect(Local);
  connect(Remote, "127.0.0.2");
  EXPECT_EQ(Local.request("Initialize"), LoginOk);
  EXPECT_EQ(Remote.request("Initialize"), LoginFailed);
  EXPECT_EQ(Remote.request("Initialize P=0123456789abcdef"), LoginFailed);
}

TEST_F(ProtocolTest, TokenMustMatchExactly) {
  std::string Key = setPassword("open sesame");
  startListener();
  CommandClient C;
  connect(C, "127.0.0.2");
  const std::string Token = tavisk::computeLoginToken(Key, address("127.0.0.2"));
  std::string Upper = Token;
  std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                 [](unsigned char Ch) { return char(std::toupper(Ch)); });

  struct Case {
    const char *What;
    std::string Line;
  };
  std::vector<Case> Refused = {
      {"no token", "Initialize"},
      {"trailing space", "Initialize P=" + Token + " "},
      {"one digit more", "Initialize P=" + Token + "0"},
      {"one digit less", "Initialize P=" + Token.substr(1)},
      {"token of another address",
       "Initialize P=" + tavisk::computeLoginToken(Key, address("127.0.0.3"))},
      {"token of another key",
       "Initialize P=" + tavisk::computeLoginToken(tavisk::deriveServerKey("x"),
                                                   address("127.0.0.2"))},
  };
  if (Upper != Token)
    Refused.push_back({"upper-case digits", "Initialize P=" + Upper});
  // A refused login leaves the connection open for the next try.
  for (const Case &R : Refused)
    EXPECT_EQ(C.request(R.Line), LoginFailed) << R.What;
  EXPECT_EQ(C.request("Initialize P=" + Token), LoginOk);
  // Logged in: a further login line is an ordinary line no verb takes.
  EXPECT_EQ(C.request("Initialize P=" + Token), Lines{});
}

TEST_F(ProtocolTest, SecondConnectionOfAnAddressNeedsItsOwnTokenAndCountsOneUser) {
  std::string Key = setPassword("pw");
  startListener();
  CommandClient First, Second, Other;
  connect(First, "127.0.0.2");
  connect(Second, "127.0.0.2");
  connect(Other, "127.0.0.3");
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 3; }));
  ASSERT_FALSE(resourceText(118).empty());
  drainLog();
  ASSERT_TRUE(First.login(Key));
  EXPECT_EQ(Second.request("Initialize"), LoginFailed);
  ASSERT_TRUE(Second.login(Key));
  EXPECT_EQ(loggedInUserCount(), 1);
  Lines Log = drainLog();
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "127.0.0.2" + resourceText(118)), 1)
      << "the user's login is logged at its first connection only";
  ASSERT_TRUE(Other.login(Key));
  EXPECT_EQ(loggedInUserCount(), 2);

  // Closing one of the two connections of an address leaves the user.
  First.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 2; }));
  EXPECT_EQ(loggedInUserCount(), 2);
  Second.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 1; }));
  EXPECT_EQ(loggedInUserCount(), 1);
  Other.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 0; }));
  EXPECT_EQ(loggedInUserCount(), 0);
}

TEST_F(ProtocolTest, ConnectionWithoutLoginLeavesTheUserCountAndLogsItsStartAndEnd) {
  startListener();
  CommandClient C;
  connect(C, "127.0.0.2");
  ASSERT_TRUE(served(C));
  C.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 0; }));
  EXPECT_EQ(loggedInUserCount(), 0);
  ASSERT_FALSE(resourceText(111).empty());
  EXPECT_EQ(drainLog(), (Lines{"127.0.0.2" + resourceText(111), "127.0.0.2" + resourceText(112)}));
}

TEST_F(ProtocolTest, StartAndEndOfAConnectionAreNotLoggedWhileItsAddressIsLoggedIn) {
  startListener();
  CommandClient First, Second;
  connect(First);
  ASSERT_EQ(First.request("Initialize"), LoginOk);
  drainLog();
  connect(Second);
  ASSERT_TRUE(served(Second));
  Second.close();
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 1; }));
  EXPECT_EQ(drainLog(), Lines{}) << "127.0.0.1 has a logged-in connection";
}

TEST_F(ProtocolTest, BeforeLoginOnlyLoginAndEchoAreAnswered) {
  setPassword("pw");
  startListener();
  CommandClient C;
  connect(C, "127.0.0.2");
  for (const char *Line : {"FirstTape", "Help", "IAA", "Exit", "CInit", "Bogus"})
    ASSERT_TRUE(C.sendLine(Line));
  // "Exit" before login is ignored, and "CInit" without the security
  // library's approval gets no answer.
  EXPECT_TRUE(C.silentFor(500));
  EXPECT_TRUE(C.sendLine("echo"));
  EXPECT_EQ(C.readLine(), "ECHO OFF");
  EXPECT_TRUE(C.silentFor(300)) << "the echo reply has no closing line";
}

TEST_F(ProtocolTest, EchoSendsTheBytesBackBeforeTheyAreRead) {
  startListener();
  CommandClient C;
  connect(C);
  struct Step {
    const char *Line;
    Lines Expected; // every line that comes back, in order
  };
  const Step Steps[] = {
      {"echo ON", {"ECHO ON"}},
      {"echo maybe", {"echo maybe", "ECHO ON"}}, // any other argument keeps it
      {"echo Off", {"echo Off", "ECHO OFF"}},    // echoed before it is read
      {"echo", {"ECHO OFF"}},
      {"echo oN", {"ECHO ON"}},
      {"echo off", {"echo off", "ECHO OFF"}},
  };
  for (const Step &S : Steps) {
    ASSERT_TRUE(C.sendLine(S.Line));
    Lines Got;
    for (size_t I = 0; I < S.Expected.size(); ++I)
      Got.push_back(C.readLine().value_or("<nothing>"));
    EXPECT_EQ(Got, S.Expected) << S.Line;
  }
  EXPECT_TRUE(C.silentFor(300));
}

TEST_F(ProtocolTest, LineEditingAndLineEnds) {
  startListener();
  CommandClient C;
  connect(C);
  ASSERT_TRUE(C.sendRaw("eca\bho on\n")); // backspace, bare LF
  EXPECT_EQ(C.readLine(), "ECHO ON");
  ASSERT_TRUE(C.sendRaw("e\rcho off\r\n")); // a CR inside the line is dropped
  EXPECT_EQ(C.readLine(), "e\rcho off") << "the echo gives the raw bytes back";
  EXPECT_EQ(C.readLine(), "ECHO OFF");

  ASSERT_EQ(C.request("Initialize"), LoginOk);
  // A 9000-byte line is taken (its first 8191 bytes) and the next line
  // starts clean.
  ASSERT_TRUE(C.sendRaw("Help" + std::string(8996, 'x') + "\n"));
  std::optional<Lines> Help = C.readReply();
  ASSERT_TRUE(Help);
  EXPECT_EQ(Help->size(), verbTable().size() + 2);
  EXPECT_EQ(C.request("IAA"), Lines{});
  ASSERT_TRUE(C.sendRaw("IAA\n"));
  EXPECT_EQ(C.readReply(), Lines{});
}

TEST_F(ProtocolTest, HelpListsEveryUsageLineInTableOrder) {
  startListener();
  CommandClient C;
  connect(C);
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  ASSERT_EQ(verbTable().size(), 54u);
  Lines Expected;
  for (const Verb &V : verbTable()) {
    char Line[256];
    std::snprintf(Line, sizeof(Line), V.Usage, V.Name);
    Expected.push_back(Line);
  }
  Expected.push_back("echo {on|off}");
  Expected.push_back("Exit");
  ASSERT_EQ(Expected.front(), "CreateTape2 <Quality(0,1or2)> <Cabinet ID> [N=<video capsule name>]");
  EXPECT_EQ(C.request("Help"), Expected);
  EXPECT_EQ(C.request("Helpful please"), Expected) << "the first four bytes decide";
}

TEST_F(ProtocolTest, LinesNoVerbTakesGetTheClosingLineAlone) {
  startListener();
  CommandClient C;
  connect(C);
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  for (const char *Line : {"Bogus", "firsttape", "FIRSTTAPE", "IAA", "", "help"})
    EXPECT_EQ(C.request(Line), Lines{}) << "\"" << Line << "\"";
}

TEST_F(ProtocolTest, ExitClosesWithoutAReplyOnlyAfterLogin) {
  startListener();
  CommandClient C;
  connect(C);
  ASSERT_TRUE(C.sendLine("Exit"));
  EXPECT_TRUE(C.silentFor(500)) << "Exit before login is ignored";
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  ASSERT_TRUE(C.sendLine("Exit"));
  EXPECT_EQ(C.readLine(3000), std::nullopt);
  EXPECT_TRUE(C.closedByServer(100));
  EXPECT_TRUE(eventually([] { return openConnectionCount() == 0; }));
}

TEST_F(ProtocolTest, IdleCheckClosesAClientThatStoppedSendingIAA) {
  setMachineDword("CClientTO", 1);
  startListener();
  CommandClient Silent, NeverSent;
  connect(Silent);
  connect(NeverSent);
  ASSERT_EQ(Silent.request("Initialize"), LoginOk);
  ASSERT_EQ(NeverSent.request("Initialize"), LoginOk);
  ASSERT_EQ(Silent.request("IAA"), Lines{});
  auto Start = std::chrono::steady_clock::now();
  // Closed after CClientTO plus at most one tick (the bound leaves room for
  // a loaded machine).
  EXPECT_TRUE(Silent.closedByServer(8000));
  auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Waited, std::chrono::milliseconds(900));
  // A client that never sent "IAA" is kept while its peer keeps it.
  EXPECT_TRUE(NeverSent.silentFor(1000));
  EXPECT_EQ(NeverSent.request("IAA"), Lines{});
}

TEST_F(ProtocolTest, EndUnregistersTheDatabaseClient) {
  startListener();
  CommandClient C;
  connect(C);
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  HWND Window = FindWindow(nullptr, ClientWindowName);
  ASSERT_NE(Window, nullptr);
  EXPECT_NE(GetProp(Window, "Vidmora 1.0"), nullptr);
  std::vector<HWND> During = databaseClients();
  EXPECT_NE(std::find(During.begin(), During.end(), Window), During.end());

  ASSERT_TRUE(C.sendLine("Exit"));
  ASSERT_TRUE(eventually([] { return openConnectionCount() == 0; }));
  EXPECT_FALSE(IsWindow(Window));
  std::vector<HWND> After = databaseClients();
  EXPECT_EQ(std::find(After.begin(), After.end(), Window), After.end());
  EXPECT_EQ(KavoDBClose(Window), DWORD(KAVO_E_NOT_REGISTERED));
}

TEST_F(ProtocolTest, LogShowsRequestsAndRepliesByLevelWithoutTheToken) {
  std::string Key = setPassword("pw");
  setProfileDword("MessageLevel", 5);
  startListener();
  CommandClient Detailed;
  connect(Detailed, "127.0.0.2");
  const std::string Token = tavisk::computeLoginToken(Key, address("127.0.0.2"));
  ASSERT_TRUE(Detailed.login(Key));
  ASSERT_EQ(Detailed.request("IAA"), Lines{});
  Lines Log = drainLog();
  std::string Shown;
  for (const std::string &Line : Log)
    Shown += "\n  " + Line;
  EXPECT_TRUE(contains(Log, "Initialize")) << "the login line, cut after the verb" << Shown;
  EXPECT_TRUE(contains(Log, "Initialize OK")) << Shown;
  EXPECT_TRUE(contains(Log, "IAA")) << Shown;
  EXPECT_TRUE(contains(Log, ".")) << Shown;
  for (const std::string &Line : Log)
    EXPECT_EQ(Line.find(Token), std::string::npos) << Line;

  // The level is read when a connection is made.
  setProfileDword("MessageLevel", 1);
  CommandClient Quiet;
  connect(Quiet);
  ASSERT_EQ(Quiet.request("Initialize"), LoginOk);
  ASSERT_EQ(Quiet.request("IAA"), Lines{});
  EXPECT_FALSE(contains(drainLog(), "IAA"));
}

TEST_F(ProtocolTest, APeerMustLogInWithinTheIdleTimeOut) {
  setMachineDword("CClientTO", 1);
  startListener();
  CommandClient Stranger, Member;
  connect(Stranger, "127.0.0.2");
  connect(Member);
  ASSERT_TRUE(served(Stranger));
  ASSERT_EQ(Member.request("Initialize"), LoginOk);
  EXPECT_TRUE(Stranger.closedByServer(8000)) << "never logged in, yet kept";
  // Logged in: only the first "IAA" starts the keep-alive check.
  EXPECT_TRUE(Member.silentFor(1500));
  EXPECT_EQ(Member.request("IAA"), Lines{});
}

// Sends Request again and again without reading a byte of the replies.
// True when the server closed the connection meanwhile.
bool floodWithoutReading(CommandClient &C, const std::string &Request) {
  std::string Batch;
  while (Batch.size() < 65536)
    Batch += Request + "\n";
  auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < End && C.sendRaw(Batch)) {
  }
  return C.closedByServer(3000);
}

TEST_F(ProtocolTest, APeerThatDoesNotReadItsRepliesIsClosedPastTheBound) {
  struct Case {
    const char *What;
    bool LogIn;
    std::string Request;
  };
  const Case Cases[] = {
      {"before login, through the echo", false, std::string(8000, 'x')},
      {"after login", true, "Help"},
  };
  startListener();
  for (const Case &K : Cases) {
    CommandClient C;
    connect(C, "127.0.0.2");
    if (K.LogIn) {
      C.close();
      connect(C); // this computer logs in without a password
      ASSERT_EQ(C.request("Initialize"), LoginOk) << K.What;
    } else {
      ASSERT_TRUE(C.sendLine("echo on"));
      ASSERT_EQ(C.readLine(), "ECHO ON");
    }
    drainLog();
    EXPECT_TRUE(floodWithoutReading(C, K.Request)) << K.What;
    Lines Log = drainLog();
    EXPECT_TRUE(std::any_of(Log.begin(), Log.end(),
                            [](const std::string &L) { return L.find("does not read") != L.npos; }))
        << K.What;
  }
  EXPECT_TRUE(eventually([] { return openConnectionCount() == 0; }));
}

// The monotonic clock of this process, and with it the connections' timers,
// stands still until the test moves it.
struct StoppedClock {
  StoppedClock() { tavisk::kernel::setMonotonicClockRate(0); }
  ~StoppedClock() { tavisk::kernel::clearTestMonotonicClock(); }
  StoppedClock(const StoppedClock &) = delete;
  StoppedClock &operator=(const StoppedClock &) = delete;
  // Past the next tick of the stall check.
  static void passStallTick() {
    tavisk::kernel::stepMonotonicClock(int64_t(CSrvClientSocket::StallTimerPeriodMs + 100) * 1000000);
  }
};

// Log lines gathered until Wanted holds of them (or ten seconds passed).
Lines logUntil(const std::function<bool(const Lines &)> &Wanted) {
  Lines Log;
  auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string Line;
    while (takeLogLine(&Line))
      Log.push_back(Line.substr(std::min(Line.size(), Line.find("] ") + 2)));
    if (Wanted(Log) || std::chrono::steady_clock::now() >= End)
      return Log;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Log lines gathered until none came for a while: the server has stopped.
Lines logUntilQuiet() {
  Lines Log;
  auto Quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < Quiet && std::chrono::steady_clock::now() < End) {
    std::string Line;
    bool Any = false;
    while (takeLogLine(&Line)) {
      Log.push_back(Line.substr(std::min(Line.size(), Line.find("] ") + 2)));
      Any = true;
    }
    if (Any)
      Quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Log;
}

// A peer that has not logged in gets a bounded number of lines that earn no
// answer; past them nothing more of it is read and the stall check's next
// tick ends it. Lines that are answered (a failed login, an echo) do not
// count: the peer pays for them by reading the answers.
TEST_F(ProtocolTest, APeerThatHasNotLoggedInIsCutOffAfterItsUnansweredLines) {
  struct Case {
    const char *What;
    bool Echo;
    std::string Line;
    bool CutOff;
  };
  const std::string Key = setPassword("pw");
  setProfileDword("MessageLevel", 2);
  const Case Cases[] = {
      {"lines nobody answers", false, "x", true},
      {"an Exit, ignored before login", false, "Exit", true},
      {"failed logins", false, "Initialize P=0123456789abcdef", false},
      {"lines sent back by the echo", true, "x", false},
  };
  constexpr int Sent = 3 * CSrvClientSocket::UnansweredLineLimit / 2;
  StoppedClock Clock;
  startListener();
  for (const Case &K : Cases) {
    CommandClient C;
    connect(C, "127.0.0.2");
    if (K.Echo) {
      ASSERT_TRUE(C.sendLine("echo on"));
      ASSERT_EQ(C.readLine(), std::optional<std::string>("ECHO ON"));
    }
    drainLog();
    std::string Batch;
    for (int I = 0; I < Sent; ++I)
      Batch += K.Line + "\r\n";
    ASSERT_TRUE(C.sendRaw(Batch)) << K.What;
    const std::string Request = std::string(requestLogText(K.Line));
    const std::string CutOffLine = "127.0.0.2: " + std::to_string(CSrvClientSocket::UnansweredLineLimit) +
                                   " lines without logging in; connection closed";
    if (K.CutOff) {
      Lines Log = logUntil([&](const Lines &L) { return contains(L, CutOffLine); });
      EXPECT_TRUE(contains(Log, CutOffLine)) << K.What;
      Clock.passStallTick();
      EXPECT_TRUE(C.closedByServer(5000)) << K.What;
      const Lines Later = drainLog();
      Log.insert(Log.end(), Later.begin(), Later.end());
      EXPECT_EQ(std::count(Log.begin(), Log.end(), Request), CSrvClientSocket::UnansweredLineLimit)
          << K.What << ": the lines read before the cut";
      continue;
    }
    for (int I = 0; I < Sent; ++I) {
      if (K.Echo) {
        ASSERT_EQ(C.readLine(), std::optional<std::string>(K.Line)) << K.What << " " << I;
      } else {
        ASSERT_EQ(C.readReply(), std::optional<Lines>(LoginFailed)) << K.What << " " << I;
      }
    }
    Clock.passStallTick();
    if (K.Echo) {
      ASSERT_TRUE(C.sendLine("echo off"));
      EXPECT_EQ(C.readLine(), std::optional<std::string>("echo off")) << K.What;
      EXPECT_EQ(C.readLine(), std::optional<std::string>("ECHO OFF")) << K.What;
    }
    EXPECT_TRUE(C.login(Key)) << K.What << ": still served";
    EXPECT_FALSE(contains(drainLog(), CutOffLine)) << K.What;
  }
}

// A logged-in peer that sends requests and does not read the replies gets
// only as many answered as fit before the replies it left pile up past the
// bound; the rest wait in its connection, unread, and are answered in order
// once it takes its replies.
TEST_F(ProtocolTest, RequestsAreReadOnlyAsFastAsThePeerTakesTheReplies) {
  setProfileDword("MessageLevel", 2);
  StoppedClock Clock;
  startListener();
  CommandClient C;
  connect(C); // this computer logs in without a password
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  drainLog();
  constexpr int Sent = 2000; // some 6 MB of replies
  std::string Batch;
  for (int I = 0; I < Sent; ++I)
    Batch += "Help\r\n";
  ASSERT_TRUE(C.sendRaw(Batch));
  const Lines Log = logUntilQuiet();
  const auto Answered = std::count(Log.begin(), Log.end(), "Help");
  EXPECT_GT(Answered, 0);
  EXPECT_LT(Answered, 400) << "requests answered while the replies were not read";
  for (int I = 0; I < Sent; ++I) {
    std::optional<Lines> Reply = C.readReply();
    ASSERT_TRUE(Reply.has_value()) << "reply " << I;
    ASSERT_EQ(Reply->size(), verbTable().size() + 2) << "reply " << I;
  }
  Clock.passStallTick();
  EXPECT_EQ(C.request("IAA"), Lines{}) << "served on";
}

// Requests that came in one read are answered only while the replies left
// unread stay within their bound: a read of many requests does not carry
// the backlog far past it (the socket buffers on both ends are small, so
// what piles up is the server's own backlog).
TEST_F(ProtocolTest, ARunOfRequestsStopsAtTheReplyBound) {
  setProfileDword("MessageLevel", 2);
  StoppedClock Clock;
  startListener();
  CommandClient C;
  C.ReceiveBufferBytes = 4096;
  connect(C);
  ASSERT_EQ(C.request("Initialize"), LoginOk);
  drainLog();
  constexpr int Sent = 200;
  std::string Batch;
  for (int I = 0; I < Sent; ++I)
    Batch += "Help\r\n";
  ASSERT_TRUE(C.sendRaw(Batch));
  const Lines Log = logUntilQuiet();
  const auto Answered = std::count(Log.begin(), Log.end(), "Help");
  EXPECT_GT(Answered, 0);
  // A Help reply is some 3 KiB: the bound and both socket buffers hold
  // about 25 of them; one read holds some 680 "Help" requests.
  EXPECT_LT(Answered, 35) << "requests answered past the reply bound";
  for (int I = 0; I < Sent; ++I) {
    std::optional<Lines> Reply = C.readReply();
    ASSERT_TRUE(Reply.has_value()) << "reply " << I;
    ASSERT_EQ(Reply->size(), verbTable().size() + 2) << "reply " << I;
  }
}

// The network going down closes only the command socket; the idle check
// then ends the connection, also one that never sent "IAA".
TEST_F(ProtocolTest, NetworkDownEndsAConnectionThatNeverSentIAA) {
  setMachineDword("CClientTO", 1);
  auto *Window = new CSrvClientWnd;
  ASSERT_TRUE(Window->create());
  ASSERT_EQ(openConnectionCount(), 1);
  drainLog();
  Window->connection().OnReceive(WSAENETDOWN);
  EXPECT_TRUE(contains(drainLog(), "detect network down"));
  tavisk::testing::pumpUntil(5000, [] { return openConnectionCount() == 0; });
  EXPECT_EQ(openConnectionCount(), 0) << "the idle check did not end the connection";
}

} // namespace
} // namespace tvserver::test
