// The player's server client against the scripted server: the connect
// sequence and what it loads, the feature mask a server leaves out, the
// capsule requests, the index read of playback with its time limit, the
// browse question, and what a server that misbehaves leaves behind.
#include "server_client_fixture.h"

#include "common/netline/testing/scripted_server.h"
#include "common/secret_digest.h"

#include <chrono>
#include <thread>

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

// Scripts the replies the connect sequence needs. A handler is found by the start of the command
// line, so "GetTapeList" also answers "GetTapeList 0". Tests that register GetNimbelVersion again
// after this call rely on their later handler replacing this one.
void answerLists(ScriptedServer &S) {
  S.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
  S.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default", "lib-list:4 N=Movies"}); });
  S.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"tape-list:11 1 N N=News", "tape-list:12 4 * N=Film"});
  });
}

class ServerSocketTest : public ServerClientTest {
protected:
  // A true result only means the sequence has begun; whether the login and the lists succeeded
  // comes later as a DoneLists completion. The assertion ends this helper and not the test that
  // called it.
  void connect(bool FetchChannels = false, const char *Password = "secret") {
    ASSERT_TRUE(Client.Connect("127.0.0.1", Password, FetchChannels, Server.port()));
  }
  ScriptedServer Server;
};

TEST_F(ServerSocketTest, ConnectLogsInLoadsTheListsAndCachesTheChannels) {
  answerLists(Server);
  // Two of these three lines are channels. The error line must not become a third, and the channel
  // numbered -1 must be captioned as a video input.
  Server.on("GetChannel", [](ScriptedPeer &P, const std::string &) {
    P.reply({"CH-DB:1,NHK,Tokyo", "CH-DB:-1,Video,in", "error open SH-DB (3)"});
  });
  Server.Function = 2783;
  connect(true);
  // The second value tells success: 1 here, 0 when a password is refused.
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneLists), intptr_t(1)));
  EXPECT_EQ(Server.lines(), (std::vector<std::string>{"GetNimbelVersion 127", "GetFunction", "GetLibList",
                                                      "GetTapeList 0", "GetChannel"}));
  EXPECT_EQ(Client.loginToken(),
            tavisk::computeLoginToken(tavisk::deriveServerKey("secret"), INADDR_LOOPBACK));
  EXPECT_EQ(Client.functionMask(), 2783u);
  EXPECT_TRUE(Client.HasFunction(FunctionCopyFromServer));
  EXPECT_EQ(Client.cabinets(), (std::vector<std::string>{"1 N=Default", "4 N=Movies"}));
  EXPECT_EQ(Client.capsules(), (std::vector<std::string>{"11 1 N N=News", "12 4 * N=Film"}));
  ASSERT_EQ(Host.Channels.Count(), 2);
  EXPECT_EQ(Host.Channels.InfoText(0), "NHK,Tokyo");
  // The profile is compared as a whole, so any further key the client writes while connecting
  // makes this fail. Channel keys end in an eight-digit index that starts at 0.
  const std::map<std::string, std::string> Cached{
      {"Settings\\ChannelData|Valid", "2"},
      {"Settings\\ChannelData|CHCaption00000000", Host.Channels.Caption(0)},
      {"Settings\\ChannelData|CHInfo00000000", "NHK,Tokyo"},
      {"Settings\\ChannelData|CHCaption00000001", "Video1 Video"},
      {"Settings\\ChannelData|CHInfo00000001", "Video,in"}};
  EXPECT_EQ(Host.Profile, Cached);

  // The same host again: nothing is sent, nothing reconnects.
  EXPECT_TRUE(Client.Connect("127.0.0.1", "secret", TRUE, Server.port()));
  // Waiting is the only way to show that nothing comes: a second sequence would post its own
  // completion. The line count must also stay at the five listed above.
  EXPECT_FALSE(anyCompletionWithin(100));
  EXPECT_EQ(Server.connections(), 1);
  EXPECT_EQ(Server.lines().size(), 5u);

  // A fresh client reads the cache into an empty list and asks the server again.
  MemoryHost Later;
  Later.Profile = Host.Profile;
  CServerSocket Second(Later, testPlayerVersion());
  // False does not mean that nothing was loaded: both channels are in the list afterwards, so
  // callers cannot use the result as a test for an empty cache.
  EXPECT_FALSE(Second.LoadChannelCache(""));
  ASSERT_EQ(Later.Channels.Count(), 2);
  EXPECT_EQ(Later.Channels.Caption(1), "Video1 Video");
  EXPECT_EQ(Later.Channels.InfoText(1), "Video,in");
}

// Connect itself still returns true, since the refusal is only known once the server has answered.
// No command may be recorded after the refused login, and the client must come to rest in Idle.
TEST_F(ServerSocketTest, AWrongPasswordEndsTheSequenceRefused) {
  connect(false, "wrong");
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneLists), intptr_t(0)));
  EXPECT_TRUE(Server.lines().empty());
  EXPECT_EQ(Client.state(), ServerState::Idle);
}

// A server that sends 0 for its features has those of the player it offers.
TEST_F(ServerSocketTest, AMaskOfZeroFollowsTheServersPlayerVersion) {
  struct Case {
    const char *VersionLine; // null: the reply has no version line
    uint32_t Sent, Expected;
  } Cases[] = {{"NimbelVersion:4.9.9.9", 0, 29},  {"NimbelVersion:5.0.0.0", 0, 127},
               {"NimbelVersion:12.1.0.0", 0, 127}, {nullptr, 0, 29},
               {"NimbelVersion:4.0.0.0", 2783, 2783}};
  for (const Case &C : Cases) {
    // Each case has a server of its own, declared inside the loop, so the client must let go of it
    // before the body ends.
    ScriptedServer Own;
    answerLists(Own);
    Own.on("GetNimbelVersion", [&C](ScriptedPeer &P, const std::string &) {
      if (C.VersionLine)
        P.reply({C.VersionLine});
      else
        P.reply({});
    });
    Own.Function = C.Sent;
    // Connecting to the host already connected sends nothing, as the first test shows, so a case
    // that did not disconnect would see the mask of the one before.
    Client.Disconnect();
    ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Own.port()));
    EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneLists), intptr_t(1)));
    EXPECT_EQ(Client.functionMask(), C.Expected) << (C.VersionLine ? C.VersionLine : "no version line");
    if (!C.VersionLine) {
      EXPECT_EQ(Client.GetServerPlayerVersion(), "0.0.0.0");
    }
    Client.Disconnect();
  }
}

TEST_F(ServerSocketTest, TheUpdateOfferComesOnceAndNeverAfterItWasDeclined) {
  answerLists(Server);
  Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.1"}); });
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  EXPECT_TRUE(Client.ShouldOfferUpdate());
  EXPECT_FALSE(Client.ShouldOfferUpdate()) << "the flag is taken with the offer";

  Client.Disconnect();
  // This profile entry holds the version that was declined. It equals what the server offers on
  // the next connect, so that connect must raise no offer.
  Host.writeProfileString("Settings", "TVSERVERVersion", "5.1.0.1");
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  EXPECT_FALSE(Client.ShouldOfferUpdate());

  // An older or equal server player is never offered.
  EXPECT_FALSE(PlayerVersion::parse("5.1.0.0").newerThan(testPlayerVersion()));
  EXPECT_FALSE(PlayerVersion::parse("5.0.9.9").newerThan(testPlayerVersion()));
  EXPECT_TRUE(PlayerVersion::parse("5.2").newerThan(testPlayerVersion()));
  EXPECT_TRUE(PlayerVersion::parse("6.0.0.0").newerThan(testPlayerVersion()));
}

// One request covers two commands, GetTapeInfo and then GetMemo, but posts a single completion
// when both are in.
TEST_F(ServerSocketTest, TapeInformationAndMemoArriveWholeAndAnErrorEndsTheSequence) {
  answerLists(Server);
  Server.on("GetTapeInfo 12", [](ScriptedPeer &P, const std::string &) {
    // The values probe the limits of the parser: a name longer than the 255 characters kept, date
    // parts without leading zeros and with a fraction, and sizes above 4294967295 that would not
    // fit in 32 bits.
    P.reply({"ID:12", "Name:" + std::string(300, 'n'), "RecordDate:2024/3/9 21:5:7.250", "MovieSize:5368709120",
             "IndexInfoSize:40960", "Length:3600", "Quality:2", "Source:5 BS-1", "Protect:1",
             "assignedTotalMovieSize:6000000000", "assignedTotalIndexInfoSize:50000"});
  });
  Server.on("GetMemo 12", [](ScriptedPeer &P, const std::string &) { P.reply({"first line", "second"}); });
  Server.on("GetTapeInfo 13", [](ScriptedPeer &P, const std::string &) { P.reply({"ID:13", "Source:7"}); });
  Server.on("GetTapeInfo 99", [](ScriptedPeer &P, const std::string &) { P.reply({"Error (5)"}); });
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);

  ASSERT_TRUE(Client.RequestTapeInfo(12));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneTapeInfo), intptr_t(1)));
  const ServerCapsuleInfo &I = Client.capsuleInfo();
  EXPECT_EQ(I.Id, 12);
  EXPECT_EQ(I.Name, std::string(255, 'n'));
  EXPECT_EQ(I.RecordDate.Year, 2024);
  EXPECT_EQ(I.RecordDate.Month, 3);
  EXPECT_EQ(I.RecordDate.Day, 9);
  EXPECT_EQ(I.RecordDate.Hour, 21);
  EXPECT_EQ(I.RecordDate.Minute, 5);
  EXPECT_EQ(I.RecordDate.Second, 7);
  EXPECT_EQ(I.MovieSize, 5368709120LL);
  EXPECT_EQ(I.IndexSize, 40960);
  EXPECT_EQ(I.Length, 3600);
  EXPECT_EQ(I.Quality, 2);
  // "Source:5 BS-1" is split at the space into number and text. "Source:7" further down has no
  // text and must leave it empty.
  EXPECT_EQ(I.SourceNumber, 5);
  EXPECT_EQ(I.SourceText, "BS-1");
  EXPECT_EQ(I.AssignedMovieSize, 6000000000LL);
  EXPECT_EQ(I.AssignedIndexSize, 50000);
  // Memo lines are joined with CR LF between them and none after the last.
  EXPECT_EQ(I.Memo, "first line\r\nsecond");

  // A reply without most keys leaves nothing of the capsule before.
  ASSERT_TRUE(Client.RequestTapeInfo(13));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneTapeInfo), intptr_t(1)));
  EXPECT_EQ(Client.capsuleInfo().Name, "");
  EXPECT_EQ(Client.capsuleInfo().SourceNumber, 7);
  EXPECT_EQ(Client.capsuleInfo().SourceText, "");
  EXPECT_EQ(Client.capsuleInfo().MovieSize, 0);

  ASSERT_TRUE(Client.RequestTapeInfo(99));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneTapeInfo), intptr_t(0)));
  // An error must end the request with one completion only. The last line the server saw is still
  // GetTapeInfo, which proves that no GetMemo followed the error.
  EXPECT_FALSE(anyCompletionWithin(50));
  EXPECT_EQ(Client.state(), ServerState::Idle);
  EXPECT_EQ(Server.lines().back(), "GetTapeInfo 99");
}

// A delete succeeds only on a "Deleted:" reply; another reply is kept as the error text. The 9000
// characters sent here are cut to 8191, which also shows that an overlong line does not upset the
// requests after it.
TEST_F(ServerSocketTest, DeletesSizesAndALongLineKeepsItsFirst8191Characters) {
  answerLists(Server);
  const std::string Long(9000, 'x');
  Server.on("DeleteTape 12", [](ScriptedPeer &P, const std::string &) { P.reply({"Deleted:12"}); });
  Server.on("DeleteTape 13", [&Long](ScriptedPeer &P, const std::string &) { P.reply({Long}); });
  Server.on("GetMovieSize 8", [](ScriptedPeer &P, const std::string &) { P.reply({"MovieSize:7000000000"}); });
  Server.on("GetIndexSize 8", [](ScriptedPeer &P, const std::string &) { P.reply({"IndexSize:4096"}); });
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);

  ASSERT_TRUE(Client.DeleteCapsule(12, TRUE));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneDelete), intptr_t(1)));
  ASSERT_TRUE(Client.DeleteCapsule(13, FALSE));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneDelete), intptr_t(0)));
  EXPECT_EQ(Client.lastDeleteError(), Long.substr(0, 8191));
  // Entries 0 to 3 are the connect sequence without GetChannel, so the first delete is entry 4.
  // TRUE sends the bare command and FALSE adds " 0".
  EXPECT_EQ(Server.lines()[4], "DeleteTape 12");
  EXPECT_EQ(Server.lines()[5], "DeleteTape 13 0");

  // RequestSizes(0) asks for the capsule the host names as its local one, hence the commands for
  // 8. The sizes are handed to the host, and the 0 in the completion is not a failure here.
  Host.LocalId = 8;
  ASSERT_TRUE(Client.RequestSizes(0));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneSizes), intptr_t(0)));
  EXPECT_EQ(Host.Sizes, std::make_pair(int64_t(7000000000LL), int64_t(4096)));
}

// An index data listener for the play read: the ReadOpenTape reply names its
// port, and each "ReadSSX" is answered with the bytes the test chose.
class IndexPeer {
public:
  // Binding to port 0 lets the system choose a free port, which getsockname reads back for the
  // ReadOpen reply. Listening starts before any command is answered, so the client can connect as
  // soon as it learns the port.
  explicit IndexPeer(ScriptedServer &S) : Server(S) {
    Listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Listen, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    listen(Listen, 1);
    int Length = sizeof(A);
    getsockname(Listen, reinterpret_cast<sockaddr *>(&A), &Length);
    Port = ntohs(A.sin_port);
    S.on("ReadOpenTape", [this](ScriptedPeer &P, const std::string &) {
      P.reply({"ReadOpen:7 1 " + std::to_string(Port)});
    });
    // The connection is accepted on the first read and kept for later ones. The announcement goes
    // over the command connection and the bytes over the data connection, so the client has to
    // bring the two together.
    S.on("ReadSSX", [this](ScriptedPeer &P, const std::string &) {
      if (Data == INVALID_SOCKET)
        Data = ::accept(Listen, nullptr, nullptr);
      P.line("IndexData:7 " + std::to_string(Announced));
      const std::string Bytes = Content.substr(0, Sent);
      ::send(Data, Bytes.data(), int(Bytes.size()), 0);
      if (EndLine)
        P.line("NoMoreIndex:");
      P.line(".");
    });
    S.on("CloseTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Tape closed"}); });
  }
  // The server is stopped first because its handlers hold this object and use both sockets. It
  // outlives this object, so a handler left running would reach closed sockets.
  ~IndexPeer() {
    Server.stop();
    for (SOCKET S : {Listen, Data})
      if (S != INVALID_SOCKET)
        closesocket(S);
  }
  ScriptedServer &Server;
  SOCKET Listen = INVALID_SOCKET, Data = INVALID_SOCKET;
  unsigned Port = 0;
  std::string Content;
  // Announced and Sent are separate so that a test can promise more than it delivers and make the
  // read stall.
  size_t Announced = 0, Sent = 0;
  bool EndLine = false;
};

TEST_F(ServerSocketTest, PlayIndexReadsTakeWhatArrivesWithinTheirLimit) {
  answerLists(Server);
  IndexPeer Index(Server);
  Index.Content.resize(40000);
  // The I / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 while byte 256
  // is 1. Data shifted by a whole block would therefore be noticed.
  for (size_t I = 0; I < Index.Content.size(); ++I)
    Index.Content[I] = char(I * 7 + I / 256);
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  ASSERT_TRUE(Client.OpenForPlay(12));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneOpenForPlay), intptr_t(1)));
  EXPECT_FALSE(anyCompletionWithin(30)) << "the \".\" of ReadOpen only returns to idle";

  // Posted is the byte count the completion must carry. In the third case 32872 bytes arrive and
  // 32772 are kept. The fourth case then proves that the other 100 are gone, because a leftover
  // would start with byte 156 and not with 0.
  struct Case {
    const char *What;
    size_t Announced, Sent;
    bool EndLine;
    intptr_t Posted;
  } Cases[] = {
      {"all of it, then the end of the index", 1000, 1000, true, 1000},
      {"a stall: what came before the limit", 1000, 300, false, 300},
      {"more than the buffer: the rest is dropped", 32772 + 100, 32772 + 100, false, 32772},
      {"the next read starts at its own bytes", 500, 500, false, 500},
  };
  for (const Case &C : Cases) {
    Index.Announced = C.Announced;
    Index.Sent = C.Sent;
    Index.EndLine = C.EndLine;
    ASSERT_TRUE(Client.ReadIndex(uint32_t(C.Announced))) << C.What;
    EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneIndexRead), C.Posted)) << C.What;
    ASSERT_EQ(Client.indexBytesReceived(), size_t(C.Posted)) << C.What;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(Client.indexBytes()), size_t(C.Posted)),
              Index.Content.substr(0, size_t(C.Posted)))
        << C.What;
    // Even a read that ran into its time limit must leave the client ready, since the next case
    // uses the same connection.
    EXPECT_EQ(Client.state(), ServerState::Idle) << C.What;
  }
  const size_t Before = Server.lines().size();
  ASSERT_TRUE(Client.StopPlay());
  // The line reaches the server some time after StopPlay returns, so the test waits for it before
  // counting. The 7 is the number given in the ReadOpen reply.
  ASSERT_TRUE(Server.waitForLine("CloseTape 7"));
  EXPECT_EQ(Server.lines().size(), Before + 1);
}

// An error reply and a ReadOpen line that cannot be parsed must look the same to the caller: one
// completion with 0, then Idle. The second request runs on the same connection as the first.
TEST_F(ServerSocketTest, AReadOpenWithoutPortsOrRefusedPostsAFailure) {
  answerLists(Server);
  Server.on("ReadOpenTape 1", [](ScriptedPeer &P, const std::string &) { P.reply({"Error (4)"}); });
  Server.on("ReadOpenTape 2", [](ScriptedPeer &P, const std::string &) { P.reply({"ReadOpen:garbage"}); });
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  for (int Id : {1, 2}) {
    ASSERT_TRUE(Client.OpenForPlay(Id));
    EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneOpenForPlay), intptr_t(0))) << Id;
    EXPECT_EQ(Client.state(), ServerState::Idle);
  }
}

// The server closes in the middle of a reply. The request pending then gets no DoneTapeInfo of its
// own; the lost connection is the only completion, and later requests are turned down at once.
TEST_F(ServerSocketTest, AServerThatClosesIsReportedOnceAndTheClientIsClosed) {
  answerLists(Server);
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &) {
    P.line("ID:5");
    P.close();
  });
  connect();
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  ASSERT_TRUE(Client.RequestTapeInfo(5));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(DoneConnectionLost), intptr_t(0)));
  EXPECT_FALSE(Client.IsConnected());
  EXPECT_FALSE(anyCompletionWithin(50));
  EXPECT_EQ(Client.GetHost(), "");
  EXPECT_FALSE(Client.RequestTapeInfo(5));
}

// The browse question as bytes, and answers of every kind from a responder
// of the test's own.
TEST_F(ServerSocketTest, BrowseAsksOnTheBroadcastPortAndKeepsOnlyAnswers) {
  // The responder takes a free port on every local address, so the question can reach it as a
  // broadcast. That port is then given to StartBrowse.
  SOCKET Responder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Any{};
  Any.sin_family = AF_INET;
  bind(Responder, reinterpret_cast<sockaddr *>(&Any), sizeof(Any));
  int Length = sizeof(Any);
  getsockname(Responder, reinterpret_cast<sockaddr *>(&Any), &Length);
  ASSERT_TRUE(Client.StartBrowse(ntohs(Any.sin_port)));
  EXPECT_EQ(Client.state(), ServerState::Browsing);
  EXPECT_FALSE(Client.IsConnected());

  // The client works from messages on this thread, so a blocking recvfrom would keep the question
  // from ever being sent. Non-blocking reads let the pump run between tries.
  u_long On = 1;
  ioctlsocket(Responder, FIONBIO, &On);
  char Question[256];
  sockaddr_in From{};
  int Got = -1;
  tavisk::testing::pumpUntil(3000, [&] {
    Length = sizeof(From);
    Got = recvfrom(Responder, Question, sizeof(Question), 0, reinterpret_cast<sockaddr *>(&From), &Length);
    return Got > 0;
  });
  ASSERT_GT(Got, 0);
  // The length 36 is the 35 characters of text and the terminating zero, which is part of the
  // question.
  EXPECT_EQ(std::string(Question, size_t(Got)), std::string("Vidmora message: What is your name?", 36));
  // The first answer lacks the prefix and the second lacks the space after "is", so both are
  // dropped. A name counts with or without its terminating zero: the 33 bytes of the last answer
  // end in one.
  for (const std::string &Answer : {std::string("Hello there"), std::string("Vidmora message: My name isX"),
                                    std::string("Vidmora message: My name is ALPHA"),
                                    std::string("Vidmora message: My name is BETA\0", 33)})
    sendto(Responder, Answer.data(), int(Answer.size()), 0, reinterpret_cast<sockaddr *>(&From), sizeof(From));
  tavisk::testing::pumpUntil(3000, [&] { return Client.BrowseAnswers().size() >= 2; });
  // Pumping a little longer gives a wrongly accepted answer time to show up before the list is
  // compared.
  tavisk::testing::pumpUntil(50, [] { return false; });
  EXPECT_EQ(Client.BrowseAnswers(), (std::vector<std::string>{"ALPHA", "BETA"}));
  Client.EndBrowse();
  EXPECT_EQ(Client.state(), ServerState::Closed);
  closesocket(Responder);
}

} // namespace
} // namespace roamview::test
