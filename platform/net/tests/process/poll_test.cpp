// WSAPoll: a thread that waits for a socket of its own, beside or without
// the notifications of WSAAsyncSelect.
#include "support/net_fixture.h"

namespace {

using namespace tavisk::net::test;

class PollTest : public NetTest {};

SHORT pollOne(SOCKET Socket, SHORT Events, INT Timeout, int *Ready = nullptr) {
  WSAPOLLFD Entry{Socket, Events, 0};
  const int Got = WSAPoll(&Entry, 1, Timeout);
  if (Ready)
    *Ready = Got;
  return Entry.revents;
}

TEST_F(PollTest, ReportsBytesTheEndAndWritableSockets) {
  StreamPair P = connectedPair();
  ASSERT_NE(P.Client, INVALID_SOCKET);
  int Ready = -1;
  EXPECT_EQ(pollOne(P.Client, POLLRDNORM, 0, &Ready), 0) << "nothing sent yet";
  EXPECT_EQ(Ready, 0);
  EXPECT_EQ(pollOne(P.Client, POLLWRNORM, 0, &Ready), POLLWRNORM);
  EXPECT_EQ(Ready, 1);

  ASSERT_EQ(send(P.Server, "abc", 3, 0), 3);
  EXPECT_EQ(pollOne(P.Client, POLLRDNORM, 5000, &Ready), POLLRDNORM);
  EXPECT_EQ(Ready, 1);
  char Buffer[8];
  ASSERT_EQ(recv(P.Client, Buffer, sizeof Buffer, 0), 3);

  // The peer's close reads as the end of the stream.
  closesocket(P.Server);
  EXPECT_TRUE(pollOne(P.Client, POLLRDNORM, 5000) & POLLRDNORM);
  EXPECT_EQ(recv(P.Client, Buffer, sizeof Buffer, 0), 0);
  closesocket(P.Client);
}

TEST_F(PollTest, AHandleThatIsNoSocketIsMarkedAtOnce) {
  StreamPair P = connectedPair();
  ASSERT_NE(P.Client, INVALID_SOCKET);
  SOCKET Closed = P.Server;
  closesocket(P.Server);
  WSAPOLLFD Entries[2] = {{P.Client, POLLRDNORM, 0}, {Closed, POLLRDNORM, 0}};
  EXPECT_EQ(WSAPoll(Entries, 2, 5000), 2) << "the closed handle does not wait out the time";
  EXPECT_EQ(Entries[1].revents, POLLNVAL);
  closesocket(P.Client);
  EXPECT_EQ(WSAPoll(nullptr, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// A poll leaves the read notification to the receive that follows it: a
// thread may wait for a socket whose notifications go to another.
TEST_F(PollTest, TheReceiveAfterAPollReEnablesTheReadNotification) {
  RecordingWindow W;
  const UINT Notify = WM_USER + 26;
  StreamPair P = connectedPair();
  ASSERT_NE(P.Client, INVALID_SOCKET);
  ASSERT_EQ(WSAAsyncSelect(P.Client, W.handle(), Notify, FD_READ), 0);
  ASSERT_EQ(send(P.Server, "one", 3, 0), 3);
  EXPECT_EQ(pollOne(P.Client, POLLRDNORM, 5000), POLLRDNORM);
  ASSERT_TRUE(pumpUntil([&] { return W.Messages.size() == 1u; }));
  char Buffer[8];
  ASSERT_EQ(recv(P.Client, Buffer, sizeof Buffer, 0), 3);
  ASSERT_EQ(send(P.Server, "two", 3, 0), 3);
  EXPECT_EQ(pollOne(P.Client, POLLRDNORM, 5000), POLLRDNORM);
  EXPECT_TRUE(pumpUntil([&] { return W.Messages.size() == 2u; })) << "the recv re-enabled FD_READ";
  closesocket(P.Client);
  closesocket(P.Server);
}

} // namespace
