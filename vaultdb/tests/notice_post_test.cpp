// Posting notices to registered clients: routing by type, the two messages,
// and what happens when a receiver cannot take a notice.
#include "support/table_fixture.h"

#include "vaultdb/core/notices.h"

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

using NoticePosting = TableTest;

// Common form of both messages, so that one set of expectations can check either.
struct Decoded {
  UINT Message;
  DWORD SenderType, Code, Value;
};

// The narrow message packs sender type, code and value into L and leaves W for the sender's
// window. The wide one has the whole value in W and only sender type and code in L, which is why
// its decoder needs both.
Decoded decode(const PostedMessage &Post) {
  Decoded D{Post.Message, 0, 0, 0};
  if (Post.Message == KAVO_MSG_NOTICE) {
    KavoEvalBroadcastMessage(DWORD(Post.L), &D.SenderType, &D.Code, &D.Value);
  } else {
    DWORD Out[3];
    KavoEvalBroadcastMessage2(DWORD(Post.W), DWORD(Post.L), Out);
    D = {Post.Message, Out[0], Out[1], Out[2]};
  }
  return D;
}

TEST_F(NoticePosting, RoutesByTypeWideMessageFirst) {
  ASSERT_EQ(add(10, KAVO_CLIENT_EXPLORER), 0u);
  ASSERT_EQ(add(20, KAVO_CLIENT_RESERVE_WIZARD), 0u);
  ASSERT_EQ(add(30, KAVO_CLIENT_TIMER_MANAGER), 0u);
  // Window 20 is both sender and subscriber, and the loop below expects it to receive its own
  // notice.
  ASSERT_EQ(_KavoBroadcast(windowFromId(20), KAVO_BC_RESERVE_CREATED, 7), 0u);
  EXPECT_TRUE(Windows.postsTo(10).empty()); // the explorer does not follow new reservations
  for (uint32_t Receiver : {20u, 30u}) {
    std::vector<PostedMessage> Posts = Windows.postsTo(Receiver);
    ASSERT_EQ(Posts.size(), 2u) << Receiver;
    Decoded Wide = decode(Posts[0]), Narrow = decode(Posts[1]);
    EXPECT_EQ(Wide.Message, UINT(KAVO_MSG_NOTICE_WIDE));
    EXPECT_EQ(Narrow.Message, UINT(KAVO_MSG_NOTICE));
    for (const Decoded &D : {Wide, Narrow}) {
      EXPECT_EQ(D.SenderType, 3u);
      EXPECT_EQ(D.Code, 18u);
      EXPECT_EQ(D.Value, 7u);
    }
    EXPECT_EQ(windowId(reinterpret_cast<HWND>(Posts[1].W)), 20u); // the narrow one names the sender
  }
}

// The narrow message has 16 bits for the value, at most 65535. 70000 does not fit, so a single
// wide post is expected rather than a narrow one with a cut-off value.
TEST_F(NoticePosting, LargeValuesTravelOnlyInTheWideMessage) {
  ASSERT_EQ(add(10, KAVO_CLIENT_EXPLORER), 0u);
  ASSERT_EQ(_KavoBroadcast(windowFromId(10), KAVO_BC_TAPE_CREATED, 70000), 0u);
  std::vector<PostedMessage> Posts = Windows.postsTo(10);
  ASSERT_EQ(Posts.size(), 1u);
  Decoded D = decode(Posts[0]);
  EXPECT_EQ(D.Message, UINT(KAVO_MSG_NOTICE_WIDE));
  EXPECT_EQ(D.Value, 70000u);
  EXPECT_EQ(D.Code, 1u);
  EXPECT_EQ(D.SenderType, 0u);
}

TEST_F(NoticePosting, UnregisteredSenderReadsMinusOne) {
  ASSERT_EQ(add(10, KAVO_CLIENT_TIMER_MANAGER), 0u);
  Windows[77] = FakeWindow{}; // a window that never registered
  for (HWND Sender : {windowFromId(77), HWND(nullptr)}) {
    Windows.Posts.clear();
    ASSERT_EQ(_KavoBroadcast(Sender, KAVO_BC_SERVER_CONNECTED, 3), 0u);
    std::vector<PostedMessage> Posts = Windows.postsTo(10);
    ASSERT_EQ(Posts.size(), 2u);
    for (const PostedMessage &Post : Posts) {
      // The sender type sits in the top six bits of L in both messages. 63 is all six bits set,
      // which the decoders extend by sign to 0xFFFFFFFF.
      EXPECT_EQ(uint32_t(Post.L) >> 26, 63u);
      Decoded D = decode(Post);
      EXPECT_EQ(D.SenderType, 0xFFFFFFFFu);
      EXPECT_EQ(D.Code, 45u);
      EXPECT_EQ(D.Value, 3u);
    }
  }
}

// One receiver after another can fail to take the notice; every other
// subscribed window still gets it, and the poster says something failed.
TEST_F(NoticePosting, AFailingReceiverDoesNotStopTheOthers) {
  // Only a full queue is reported to the poster. A window that is gone or has lost its property is
  // passed over, and the result stays 0.
  struct Case {
    const char *What;
    void (*Spoil)(FakeWindow &);
    DWORD Result;
  } Cases[] = {
      {"queue full", [](FakeWindow &W) { W.QueueFull = true; }, KAVO_E_NOTICE_POST},
      {"window gone", [](FakeWindow &W) { W.Alive = false; }, 0},
      {"property lost", [](FakeWindow &W) { W.Property = 0; }, 0},
  };
  for (const Case &C : Cases) {
    ASSERT_EQ(KavoCreateClientDataFile(), 0u);
    for (uint32_t Id : {10u, 20u, 30u})
      ASSERT_EQ(add(Id, KAVO_CLIENT_EXPLORER), 0u);
    // Drops whatever the set-up posted, so the counts below belong to this one broadcast.
    Windows.Posts.clear();
    // Spoiled only after registering, so the table still lists the window. 20 lies between two
    // healthy clients: a loop that stopped at the failure would leave 30 without its posts.
    C.Spoil(Windows[20]);
    EXPECT_EQ(_KavoBroadcast(windowFromId(10), KAVO_BC_TAPE_DELETED, 5), C.Result) << C.What;
    EXPECT_EQ(Windows.postsTo(10).size(), 2u) << C.What;
    EXPECT_EQ(Windows.postsTo(20).size(), 0u) << C.What;
    EXPECT_EQ(Windows.postsTo(30).size(), 2u) << C.What;
  }
}

// The routing table has columns for types 0 to 11, so type 12 has none. The broadcast returns the
// error for it but must still go on to window 30, which gets both messages.
TEST_F(NoticePosting, ClientWithoutRoutingColumnDoesNotCutOffLaterClients) {
  ASSERT_EQ(add(10, KAVO_CLIENT_EXPLORER), 0u);
  ASSERT_EQ(add(20, 12), 0u);
  ASSERT_EQ(add(30, KAVO_CLIENT_DB_ACCESS), 0u);
  EXPECT_EQ(_KavoBroadcast(windowFromId(10), KAVO_BC_TAPE_CREATED, 1), uint32_t(KAVO_E_NOTICE_CODE));
  EXPECT_EQ(Windows.postsTo(20).size(), 0u);
  EXPECT_EQ(Windows.postsTo(30).size(), 2u);
}

TEST_F(NoticePosting, CodesWithoutARowPostNothing) {
  ASSERT_EQ(add(10, KAVO_CLIENT_DB_ACCESS), 0u);
  // 51 is the first code after the last row, 1023 the largest that fits the ten-bit code field,
  // and 1024 the first that does not.
  for (DWORD Code : {51u, 1023u, 1024u, 0xFFFFFFFFu})
    EXPECT_EQ(_KavoBroadcast(windowFromId(10), Code, 1), uint32_t(KAVO_E_NOTICE_CODE)) << Code;
  EXPECT_TRUE(Windows.Posts.empty());
}

TEST_F(NoticePosting, NobodyToTellIsNoFailure) {
  EXPECT_EQ(_KavoBroadcast(nullptr, KAVO_BC_FOLDER_ADDED, 1), 0u);
  // The first call finds no clients in the table, the second finds no table file at all; both must
  // count as success.
  Store.Files.erase(ClientTablePath);
  EXPECT_EQ(_KavoBroadcast(nullptr, KAVO_BC_FOLDER_ADDED, 1), 0u);
  EXPECT_TRUE(Windows.Posts.empty());
}

TEST_F(NoticePosting, ReservationRecordingStartReachesItsSubscribers) {
  ASSERT_EQ(add(10, KAVO_CLIENT_TIMER_MANAGER), 0u);
  ASSERT_EQ(add(20, KAVO_CLIENT_EXPLORER), 0u);
  ASSERT_EQ(KavoInformStartReserveRecording(windowFromId(10), 800), 0u);
  EXPECT_TRUE(Windows.postsTo(10).empty()); // type 4 does not follow code 39
  std::vector<PostedMessage> Posts = Windows.postsTo(20);
  ASSERT_EQ(Posts.size(), 2u);
  // Posts[1] is the narrow message, since the wide one is posted first. Its L is ((4 << 10) + 39)
  // << 16, plus 800.
  Decoded D = decode(Posts[1]);
  EXPECT_EQ(D.SenderType, 4u);
  EXPECT_EQ(D.Code, 39u);
  EXPECT_EQ(D.Value, 800u);
}

} // namespace
