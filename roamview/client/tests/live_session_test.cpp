// The live-TV session against a scripted live peer: the stream granted and
// the chat joined, the notices the peer sends of its own accord (owned
// copies each), pause, channel and stop.
#include "server_client_fixture.h"

#include "common/netline/testing/scripted_server.h"

namespace roamview::test {
namespace {

using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;

class LiveSessionTest : public ServerClientTest {
protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    // Sets the six lowest bits. The last test offers 0x1F, which lacks only 0x20, and there
    // StartLive refuses.
    Server.Function = 0x3F;
    Server.on("GetNimbelVersion", [](ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    // The only channel in the scripted list; selecting index 0 later sends its name, NHK.
    Server.on("GetChannel", [](ScriptedPeer &P, const std::string &) { P.reply({"CH-DB:3,NHK,Tokyo"}); });
    Server.on("ChatActive", [](ScriptedPeer &P, const std::string &) { P.reply({"ChatActive"}); });
    Server.on("LivePause", [](ScriptedPeer &P, const std::string &) { P.reply({"Live Pause"}); });
    Server.on("LiveResume", [](ScriptedPeer &P, const std::string &) { P.reply({"Live Resume:S 42 8"}); });
    Server.on("LiveSelectCH", [](ScriptedPeer &P, const std::string &) { P.reply({"Live SelectCH"}); });
    Server.on("LiveQueryCH", [](ScriptedPeer &P, const std::string &) { P.reply({"Channel: 3 CH=NHK"}); });
    Server.on("LiveStop", [](ScriptedPeer &P, const std::string &) { P.reply({"Live End"}); });
    ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", TRUE, Server.port()));
    ASSERT_EQ(waitForCompletion().first, DoneLists);
  }
  void TearDown() override {
    Server.stop();
    ServerClientTest::TearDown();
  }
  // Every code that arrives within Ms, in order.
  std::vector<std::pair<int, intptr_t>> codesWithin(DWORD Ms) {
    // Ms is the longest gap allowed before the next code, not the total time: each code that
    // arrives starts a new wait, and the code 0 of an empty wait ends the loop.
    std::vector<std::pair<int, intptr_t>> All;
    for (auto Got = waitForCompletion(Ms); Got.first; Got = waitForCompletion(Ms))
      All.push_back(Got);
    return All;
  }
  size_t linesOf(const std::string &Prefix) {
    size_t N = 0;
    // rfind from position 0 can match only at the start of the line, and the comparison adds one
    // or nothing.
    for (const std::string &L : Server.lines())
      N += L.rfind(Prefix, 0) == 0;
    return N;
  }
  ScriptedServer Server;
};

TEST_F(LiveSessionTest, AGrantedStreamJoinsTheChatAndNoticesArriveAsOwnedCopies) {
  Server.on("LiveStart S", [](ScriptedPeer &P, const std::string &) {
    // In this reply 42 is the number that the later requests repeat, and 7 is the value posted
    // with LiveStarted. The lines after it follow at once, without a request.
    P.reply({"Live:S 42 7"});
    P.line("LiveAvailable"); // while running: nothing for the view
    // Arrives as a notice with 12.0 seconds, channel 3 and the text x.
    P.line("ModeChange: 125 3 CH=x");
    P.line("Chat:first");
    P.line("Chat:second");
    P.line("ChatUser:4");
  });
  Client.SetLiveOwner(Owner->Window);
  ASSERT_TRUE(Client.StartLive(Owner->Window, CLiveSession::Standard));
  EXPECT_TRUE(Client.IsLiveConnected());
  // Nobody reads the messages until all have arrived: each keeps its own value.
  tavisk::testing::pumpUntil(300, [] { return false; });
  std::vector<std::pair<int, intptr_t>> Codes = codesWithin(100);
  std::vector<int> Order;
  std::vector<std::string> Chat;
  for (auto &[Code, Value] : Codes) {
    Order.push_back(Code);
    if (Code == LiveChannelNotice) {
      // The posted value carries a notice that now belongs to the receiver. Taking it into the
      // unique_ptr frees it, so each value may be taken only once.
      std::unique_ptr<LiveNotice> Notice = TakeLiveNotice(Value);
      EXPECT_EQ(Notice->Seconds, 12.0);
      EXPECT_EQ(Notice->Channel, 3);
      EXPECT_EQ(Notice->Text, "x");
    } else if (Code == LiveChatLine) {
      // Chat lines are handed over in the same way, as a text of their own; had they shared one
      // buffer, both entries would read "second".
      Chat.push_back(*TakeLiveText(Value));
    } else if (Code == LiveStarted) {
      EXPECT_EQ(Value, 7);
    } else if (Code == LiveChatUsers) {
      EXPECT_EQ(Value, 4);
    }
  }
  // The LiveAvailable line came while the stream was running, so no code may reach the view for
  // it.
  EXPECT_EQ(std::count(Order.begin(), Order.end(), int(LiveAvailableAgain)), 0);
  EXPECT_EQ(std::count(Order.begin(), Order.end(), int(LiveStarted)), 1);
  EXPECT_EQ(std::count(Order.begin(), Order.end(), int(LiveChannelNotice)), 1);
  EXPECT_EQ(Chat, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Client.IsLiveRunning());
  EXPECT_EQ(Client.GetLiveQualityCode(), 3);
  EXPECT_EQ(Client.GetChatUserCount(), 4);
  EXPECT_EQ(Server.connections(), 2) << "the live session has a connection of its own";

  // Pause twice: one request.
  EXPECT_TRUE(Client.PauseLive(Owner->Window));
  // The answer to the first call has not been taken yet, and this call still reports success. So
  // does the third, made after LivePaused; the server sees a single LivePause line for all of
  // them.
  EXPECT_TRUE(Client.PauseLive(Owner->Window));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(LivePaused), intptr_t(0)));
  EXPECT_TRUE(Client.PauseLive(Owner->Window));
  EXPECT_FALSE(anyCompletionWithin(50));
  EXPECT_EQ(linesOf("LivePause 42"), 1u);
  EXPECT_TRUE(Client.ResumeLive(Owner->Window));
  // Resuming brings a stream value of its own, 8 from the reply, in place of the earlier 7.
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(LiveResumed), intptr_t(8)));

  ASSERT_TRUE(Client.SelectLiveChannel(Owner->Window, 0));
  auto Selected = waitForCompletion();
  ASSERT_EQ(Selected.first, LiveChannelText);
  // The posted text is the channel's name and is owned by the receiver, like a chat line.
  EXPECT_EQ(*TakeLiveText(Selected.second), "NHK");
  EXPECT_EQ(linesOf("LiveSelectCH 42 CH=NHK"), 1u);
  ASSERT_TRUE(Client.QueryLiveChannel(Owner->Window, TRUE));
  auto Queried = waitForCompletion();
  ASSERT_EQ(Queried.first, LiveChannelNotice);
  std::unique_ptr<LiveNotice> Notice = TakeLiveNotice(Queried.second);
  // The reply "Channel: 3 CH=NHK" gives no time, and the notice then carries a whole day: 24 *
  // 3600 = 86400 seconds.
  EXPECT_EQ(Notice->Seconds, 86400.0);
  EXPECT_EQ(Notice->Channel, 3);

  ASSERT_TRUE(Client.StopLive(Owner->Window));
  EXPECT_EQ(waitForCompletion(), std::make_pair(int(LiveStopped), intptr_t(0)));
  EXPECT_FALSE(Client.IsLiveConnected());
  EXPECT_FALSE(Client.IsLiveRunning());
  // Stopping also clears the count of 4 that the ChatUser line had set.
  EXPECT_EQ(Client.GetChatUserCount(), 0);
}

TEST_F(LiveSessionTest, TheGrantedQualityDecidesTheStreamValue) {
  struct Case {
    const char *Reply;
    bool FullQuality;
    intptr_t Posted;
    int QualityCode;
  } Cases[] = {{"Live:H 5 9", true, 9, 4},
               {"Live:H 5 9", false, -1, 4},
               {"Live:S 5 9", false, -1, 3},
               {"Live:L 5 9", false, 9, 1},
               {"Live:I 5 9", true, -2, 0}};
  for (const Case &C : Cases) {
    struct Limited : MemoryHost {
      bool Full = true;
      bool fullQualityPlayback() override { return Full; }
    } Host2;
    Host2.Full = C.FullQuality;
    // Each case uses a fresh client with its own host, while the fixture's client stays connected.
    // Both report to the same owner window, so every code must be taken before the next step.
    CServerSocket Second(Host2, testPlayerVersion());
    Second.SetOwner(Owner->Window);
    // The handler refers to this round's case, so it is registered anew each time before StartLive
    // triggers it.
    Server.on("LiveStart", [&C](ScriptedPeer &P, const std::string &) { P.reply({C.Reply}); });
    ASSERT_TRUE(Second.Connect("127.0.0.1", "secret", FALSE, Server.port()));
    ASSERT_EQ(waitForCompletion().first, DoneLists);
    // High is requested in every case; what differs is only what the server grants.
    ASSERT_TRUE(Second.StartLive(Owner->Window, CLiveSession::High));
    EXPECT_EQ(waitForCompletion(), std::make_pair(int(LiveStarted), C.Posted)) << C.Reply << C.FullQuality;
    EXPECT_EQ(Second.GetLiveQualityCode(), C.QualityCode) << C.Reply;
    // Ends the login and the live session together, before this client and its host go out of
    // scope.
    Second.Disconnect();
    EXPECT_FALSE(Second.IsLiveConnected());
  }
}

TEST_F(LiveSessionTest, TheProfileAndTheComputerChooseTheQuality) {
  struct Limited : MemoryHost {
    bool Full = true;
    bool fullQualityPlayback() override { return Full; }
  } H;
  // A null value leaves the entry out of the profile. Missing and "1" mean Standard, "2" means
  // High, and the other values tried, "0" and "7", fall to LongPlay.
  const std::pair<const char *, int> Cases[] = {{nullptr, CLiveSession::Standard}, {"1", CLiveSession::Standard},
                                                {"2", CLiveSession::High}, {"0", CLiveSession::LongPlay},
                                                {"7", CLiveSession::LongPlay}};
  for (const auto &[Value, Expected] : Cases) {
    H.Profile.clear();
    if (Value)
      H.Profile["Settings|LiveMode"] = Value;
    EXPECT_EQ(LiveQualityFromProfile(H), Expected) << (Value ? Value : "none");
  }
  // Without full playback the "2" that gave High above gives LongPlay.
  H.Full = false;
  H.Profile["Settings|LiveMode"] = "2";
  EXPECT_EQ(LiveQualityFromProfile(H), CLiveSession::LongPlay);
}

TEST_F(LiveSessionTest, WithoutTheLiveFunctionNothingStarts) {
  ScriptedServer Plain;
  Plain.Function = 0x1F;
  // SetUp has already logged in to the other server, so that connection ends before the client
  // turns to this one.
  Client.Disconnect();
  ASSERT_TRUE(Client.Connect("127.0.0.1", "secret", FALSE, Plain.port()));
  ASSERT_EQ(waitForCompletion().first, DoneLists);
  EXPECT_FALSE(Client.StartLive(Owner->Window, CLiveSession::Standard));
  // Only the login's connection exists: the refusal comes before a live connection is opened.
  EXPECT_EQ(Plain.connections(), 1);
}

} // namespace
} // namespace roamview::test
